import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { conversationsKey } from '../conversations';
import { conversationLookup } from './conversation-lookup';
import type { DeepLink } from './deep-link';
import { DeepLinkHandler, type ConversationInfo, type DeepLinkEnvironment } from './deep-link-handler';
import { offerLoginProof, onLoginProof, waitForLoginProof } from './login-proof';
import { heldLinkConversation, queueShellLink, resetShellLinksForTesting, setShellLinkHandler, shellLinkHandler } from './shell-link-buffer';
import { testQueryClient } from '../../../tests/render';

const invite = (token: string): DeepLink => ({ kind: 'invite', token });
const convo = (workspaceId: string, conversationId: string): DeepLink => ({ kind: 'conversation', workspaceId, conversationId, messageId: null });

function environment(over: Partial<DeepLinkEnvironment> = {}) {
  const state = { loggedIn: false, conversations: new Map<string, ConversationInfo>() };
  const navigate = vi.fn();
  const notice = vi.fn();
  const log = vi.fn();
  const loginProof = vi.fn();
  const env: DeepLinkEnvironment = {
    isLoggedIn: () => state.loggedIn,
    currentWorkspaceId: () => (state.loggedIn ? 'W1' : null),
    myMemberId: () => (state.loggedIn ? 'me' : null),
    conversation: (id) => state.conversations.get(id) ?? null,
    refreshConversations: vi.fn(async () => undefined),
    navigate,
    notice,
    log,
    loginProof,
    ...over,
  };
  return { env, state, navigate, notice, log, loginProof, handler: new DeepLinkHandler(env) };
}

describe('DeepLinkHandler', () => {
  it('keeps only the last link while signed out and opens it after sign-in', async () => {
    const { handler, state, navigate, log } = environment();
    await handler.handle(invite('a'.repeat(16)));
    await handler.handle(invite('b'.repeat(16)));
    expect(navigate.mock.calls).toEqual([['/login'], ['/login']]);
    state.loggedIn = true;
    await handler.onLoggedIn();
    await handler.onLoggedIn();
    expect(navigate.mock.calls.at(-1)).toEqual(['/invite/' + 'b'.repeat(16)]);
    expect(navigate).toHaveBeenCalledTimes(3);
    expect(log.mock.calls.map((c) => c[0])).toEqual([
      'deeplink tidewren://invite/<redacted>',
      'deeplink tidewren://invite/<redacted>',
      'deeplink resumed after login tidewren://invite/<redacted>',
    ]);
  });

  it('hands sign-in proofs to the waiters, signed in or not, and never keeps them', async () => {
    const { handler, state, loginProof, navigate, log } = environment();
    const link: DeepLink = { kind: 'login', userCode: 'ABCD', proof: 'p'.repeat(32) };
    await handler.handle(link);
    state.loggedIn = true;
    await handler.handle(link);
    await handler.onLoggedIn();
    expect(loginProof.mock.calls).toEqual([
      ['ABCD', 'p'.repeat(32)],
      ['ABCD', 'p'.repeat(32)],
    ]);
    expect(navigate).not.toHaveBeenCalled();
    expect(log).toHaveBeenCalledWith('deeplink tidewren://login/ABCD/<redacted>');
  });

  it.each([
    ['a channel opens under /c/', { kind: 'channel', memberIds: [] }, '/c/C1'],
    ['a direct conversation opens the other member', { kind: 'dm', memberIds: ['me', 'them'] }, '/d/them'],
    ['a conversation with only me opens my own', { kind: 'dm', memberIds: ['me'] }, '/d/me'],
  ])('%s', async (_name, info, path) => {
    const { handler, state, navigate } = environment();
    state.loggedIn = true;
    state.conversations.set('C1', info);
    await handler.handle(convo('W1', 'C1'));
    expect(navigate).toHaveBeenCalledWith(path);
  });

  it('raises other_workspace for a link of another workspace', async () => {
    const { handler, state, notice, navigate, env } = environment();
    state.loggedIn = true;
    await handler.handle(convo('W2', 'C1'));
    expect(notice).toHaveBeenCalledWith('other_workspace');
    expect(navigate).not.toHaveBeenCalled();
    expect(env.refreshConversations).not.toHaveBeenCalled();
  });

  it('refreshes the list once for an unknown conversation, then opens it or raises not_found', async () => {
    const found = environment();
    found.state.loggedIn = true;
    found.env.refreshConversations = vi.fn(async () => {
      found.state.conversations.set('C9', { kind: 'channel', memberIds: [] });
    });
    await found.handler.handle(convo('W1', 'C9'));
    expect(found.navigate).toHaveBeenCalledWith('/c/C9');

    const missing = environment({ refreshConversations: vi.fn(async () => Promise.reject(new Error('offline'))) });
    missing.state.loggedIn = true;
    await missing.handler.handle(convo('W1', 'C9'));
    expect(missing.env.refreshConversations).toHaveBeenCalledTimes(1);
    expect(missing.notice).toHaveBeenCalledWith('not_found');
  });

  it.each([
    ['a cached channel', convo('W1', 'C1'), [['/c/C1']], []],
    ['an invite', invite('i'.repeat(16)), [['/invite/' + 'i'.repeat(16)]], []],
    ['a link of another workspace', convo('W2', 'C1'), [], [['other_workspace']]],
  ])('a link opened while an earlier one waits for the list replaces it: %s', async (_name, later, navigations, notices) => {
    let finishRefresh = () => {};
    const { handler, state, navigate, notice } = environment({
      refreshConversations: vi.fn(() => new Promise<undefined>((resolve) => (finishRefresh = () => resolve(undefined)))),
    });
    state.loggedIn = true;
    state.conversations.set('C1', { kind: 'channel', memberIds: [] });
    const earlier = handler.handle(convo('W1', 'C9'));
    await handler.handle(later);
    // The earlier conversation turns up with the refresh, after the later link was opened.
    state.conversations.set('C9', { kind: 'channel', memberIds: [] });
    finishRefresh();
    await earlier;
    expect(navigate.mock.calls).toEqual(navigations);
    expect(notice.mock.calls).toEqual(notices);
  });

  it('a sign-in link in the meantime replaces nothing', async () => {
    let finishRefresh = () => {};
    const { handler, state, navigate, loginProof } = environment({
      refreshConversations: vi.fn(() => new Promise<undefined>((resolve) => (finishRefresh = () => resolve(undefined)))),
    });
    state.loggedIn = true;
    const earlier = handler.handle(convo('W1', 'C9'));
    await handler.handle({ kind: 'login', userCode: 'ABCD', proof: 'p'.repeat(32) });
    state.conversations.set('C9', { kind: 'dm', memberIds: ['me', 'them'] });
    finishRefresh();
    await earlier;
    expect(loginProof).toHaveBeenCalledTimes(1);
    expect(navigate.mock.calls).toEqual([['/d/them']]);
  });

  it('looks conversations up in the query cache and refreshes it ignoring staleness', async () => {
    const client = testQueryClient();
    client.setQueryData(conversationsKey, { conversations: [{ id: 'C1', kind: 'dm', memberIds: ['me', 'x'] }] });
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ conversations: [{ id: 'C2', kind: 'channel', memberIds: [] }] }), { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const lookup = conversationLookup(client);
    expect(lookup.conversation('C1')).toEqual({ kind: 'dm', memberIds: ['me', 'x'] });
    expect(lookup.conversation('C2')).toBeNull();
    await lookup.refreshConversations();
    expect(lookup.conversation('C2')).toEqual({ kind: 'channel', memberIds: [] });
    vi.unstubAllGlobals();
  });
});

describe('the conversation lookup of the links', () => {
  it('refreshes the list with one request, even where the page retries its queries', async () => {
    const client = testQueryClient({ retry: 3, retryDelay: 5000 });
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ error: 'unavailable' }), { status: 503 }));
    vi.stubGlobal('fetch', fetchMock);
    try {
      await expect(conversationLookup(client).refreshConversations()).rejects.toThrow();
      expect(fetchMock).toHaveBeenCalledTimes(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('the shell-link buffer', () => {
  beforeEach(() => resetShellLinksForTesting());
  afterEach(() => resetShellLinksForTesting());

  it('keeps the first eight texts until a handler exists, then hands them over in order', () => {
    for (let i = 1; i <= 9; i++) queueShellLink(`t${i}`);
    const got: string[] = [];
    setShellLinkHandler((t) => got.push(t));
    expect(got).toEqual(['t1', 't2', 't3', 't4', 't5', 't6', 't7', 't8']);
    queueShellLink('now');
    expect(got.at(-1)).toBe('now');
    setShellLinkHandler(null);
    queueShellLink('later');
    expect(got.at(-1)).toBe('now');
    setShellLinkHandler((t) => got.push(t));
    expect(got.at(-1)).toBe('later');
  });

  it.each([
    ['no link', [], null],
    ['a conversation link', ['tidewren://c/W1/C1'], 'C1'],
    ['the newest of two', ['tidewren://c/W1/C1', 'tidewren://c/W1/C2/M9'], 'C2'],
    ['an invitation after it, which wins', ['tidewren://c/W1/C1', 'tidewren://invite/abcdefghijklmnop'], null],
    ['a malformed text after it', ['tidewren://c/W1/C1', 'https://evil.example.com'], 'C1'],
  ])('names the conversation the held links open: %s', (_name, texts, expected) => {
    for (const text of texts) queueShellLink(text);
    expect(heldLinkConversation()).toBe(expected);
    const got: string[] = [];
    setShellLinkHandler((t) => got.push(t));
    expect(got).toEqual(texts);
    expect(heldLinkConversation()).toBeNull();
  });

  it('drops malformed texts with a warning and passes parsed links on', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const handle = vi.fn();
    const h = shellLinkHandler(handle);
    h('tidewren://c/W1/C1');
    h('https://evil.example.com');
    expect(handle).toHaveBeenCalledWith({ kind: 'conversation', workspaceId: 'W1', conversationId: 'C1', messageId: null });
    expect(handle).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[shell] ignored a malformed deep link');
  });
});

describe('login-proof waiters', () => {
  it('resolves for its own user code only and removes itself', async () => {
    const ctl = new AbortController();
    const proof = waitForLoginProof('ABCD', ctl.signal);
    const other = vi.fn();
    const off = onLoginProof(other);
    offerLoginProof('WXYZ', 'ignored');
    offerLoginProof('ABCD', 'the-proof');
    offerLoginProof('ABCD', 'again');
    await expect(proof).resolves.toBe('the-proof');
    expect(other).toHaveBeenCalledTimes(3);
    off();
  });

  it('rejects with an AbortError when aborted, also before it starts', async () => {
    const ctl = new AbortController();
    const waiting = waitForLoginProof('ABCD', ctl.signal);
    ctl.abort();
    const err = (await waiting.catch((e: unknown) => e)) as DOMException;
    expect(err.name).toBe('AbortError');
    expect(err.message).toBe('aborted');
    const again = (await waitForLoginProof('ABCD', ctl.signal).catch((e: unknown) => e)) as DOMException;
    expect(again.name).toBe('AbortError');
    // The aborted waiter is gone: a later proof reaches nobody and throws nothing.
    expect(() => offerLoginProof('ABCD', 'late')).not.toThrow();
  });
});
