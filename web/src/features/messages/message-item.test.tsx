import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useCallback, useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../../../../protocol/src/api';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { msg } from '../../../tests/fakes/conversation-data';
import { cacheMembers } from '../../../tests/fakes/members';
import { MessageItem, type MessageItemProps } from './message-item';
import { MessageList } from './message-list';
import { tasksKey } from '../board';
import { paneStore } from '../../shared/panes/pane-store';
import { TestProviders, testQueryClient } from '../../../tests/render';

/** The member directory every new query cache of a test starts with. */
let directory: unknown[] = [];
const qc = () => {
  const client = testQueryClient();
  if (directory.length > 0) cacheMembers(client, directory);
  return client;
};
function wrap(node: ReactNode, client = qc()) {
  return <TestProviders client={client}>{node}</TestProviders>;
}

function item(message: Message, extra: Partial<MessageItemProps> = {}) {
  const props: MessageItemProps = { msg: message, grouped: false, meMemberId: 'me1', onReact: vi.fn(), onOpenThread: vi.fn(), ...extra };
  const client = qc();
  const view = render(wrap(<MessageItem {...props} />, client));
  return { props, client, rerender: (next: Partial<MessageItemProps>) => view.rerender(wrap(<MessageItem {...props} {...next} />)) };
}

const hover = () => fireEvent.mouseEnter(screen.getByRole('article'));

let server: ReturnType<typeof stubServer>;
beforeEach(() => {
  server = stubServer({ 'PATCH /messages/m1': { body: {} }, 'DELETE /messages/m1': { body: {} }, 'POST /messages/m1/reactions': { body: {} } });
  directory = [
    { memberId: 'me1', kind: 'user', name: 'Ada', handle: 'ada' } as never,
    { memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' } as never,
    { memberId: 'c', kind: 'user', name: 'Chiara', handle: 'chiara' } as never,
  ];
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  directory = [];
});

describe('MessageItem', () => {
  it('editing starts from the current body, so a newer version is never overwritten by the old text', async () => {
    const first = msg('m1', 1, { memberId: 'me1', bodyMd: 'first version' });
    const { rerender } = item(first);
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    expect((screen.getByRole('textbox', { name: 'Edit message' }) as HTMLTextAreaElement).value).toBe('first version');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));

    // Another device edited the message; the realtime patch updated the body.
    rerender({ msg: { ...first, bodyMd: 'second version', editedAt: '2026-01-01T00:10:00Z' } });
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    const area = screen.getByRole('textbox', { name: 'Edit message' }) as HTMLTextAreaElement;
    expect(area.value).toBe('second version');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(server.requests.filter((r) => r.method === 'PATCH')).toHaveLength(0);

    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Edit message' }), { target: { value: 'third version' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(server.requests.find((r) => r.method === 'PATCH')).toMatchObject({ path: '/messages/m1', body: { bodyMd: 'third version' } }));
    expect(screen.getByText('(edited)')).toBeTruthy();
  });

  it('deletes only after the confirmation', async () => {
    const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
    vi.stubGlobal('confirm', confirm);
    item(msg('m1', 1, { memberId: 'me1' }));
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(server.requests.some((r) => r.method === 'DELETE')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(confirm).toHaveBeenLastCalledWith('Delete this message?');
    await waitFor(() => expect(server.requests.some((r) => r.method === 'DELETE' && r.path === '/messages/m1')).toBe(true));
  });

  it('groups reactions and names three reactors in a list ending in "and you"', () => {
    const onReact = vi.fn();
    item(
      msg('m1', 1, {
        reactions: [
          { emoji: '🎉', memberId: 'b' },
          { emoji: '👍', memberId: 'c' },
          { emoji: '🎉', memberId: 'c' },
          { emoji: '🎉', memberId: 'me1' },
        ],
      }),
      { onReact },
    );
    const party = screen.getByRole('button', { name: '🎉 3 reactions: Bruno, Chiara, and you' });
    expect(party.textContent).toBe('🎉 3');
    expect(party.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: '👍 1 reaction: Chiara' }).getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(party);
    expect(onReact).toHaveBeenCalledWith('m1', '🎉');
  });

  it('names unknown authors by the id, shows the thread chip, and the own message offers edit but not report', () => {
    const onOpenThread = vi.fn();
    item(msg('m1', 1, { memberId: 'zzzzzzzz99', replyCount: 2 }), { onOpenThread, onReport: vi.fn() });
    expect(screen.getByText('zzzzzz')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '2 replies' }));
    expect(onOpenThread).toHaveBeenCalledWith('m1');
    hover();
    expect(screen.getByRole('button', { name: 'Report this message' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
  });

  it('the head shows an author\'s status emoji only while the status is active', () => {
    const person = (statusExpiresAt: string) =>
      ({ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno', statusEmoji: '🌴', statusText: 'Off', statusExpiresAt }) as never;
    directory = [person(new Date(Date.now() - 60_000).toISOString())];
    const { client } = item(msg('m1', 1, { memberId: 'b' }));
    expect(screen.queryByText('🌴')).toBeNull();
    act(() => cacheMembers(client, [person(new Date(Date.now() + 3_600_000).toISOString())]));
    expect(screen.getByText('🌴').getAttribute('title')).toMatch(/^Status: 🌴 Off, clears /);
  });

  it('a moderator may delete others\' messages', () => {
    item(msg('m1', 1, { memberId: 'b' }), { canModerate: true });
    hover();
    expect(screen.getByRole('button', { name: 'Delete (moderator)' })).toBeTruthy();
  });

  it('a spectator sees no reactions bar, pin, unread-from or report, and no hover bar inside a thread', () => {
    const { rerender } = item(msg('m1', 1, { memberId: 'b' }), { spectator: true, onReport: vi.fn() });
    hover();
    const bar = screen.getByRole('toolbar', { name: 'Message actions' });
    expect(within(bar).queryByRole('button', { name: 'React 👍' })).toBeNull();
    expect(within(bar).queryByRole('button', { name: 'Report this message' })).toBeNull();
    expect(within(bar).queryByRole('button', { name: 'Pin to channel' })).toBeNull();
    rerender({ inThread: true });
    hover();
    expect(screen.queryByRole('toolbar')).toBeNull();
  });

  it('collapses a blocked author until shown', () => {
    item(msg('m1', 1, { memberId: 'b', bodyMd: 'secret words' }), { blocked: true });
    expect(screen.queryByText('secret words')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show' }));
    expect(screen.getByText('secret words')).toBeTruthy();
  });

  it('renders the body through the sanitising renderer: raw HTML stays text', () => {
    item(msg('m1', 1, { bodyMd: 'hi <img src=x onerror=alert(1)> @bruno' }));
    const article = screen.getByRole('article');
    expect(article.querySelector('img')).toBeNull();
    expect(article.textContent).toContain('<img src=x onerror=alert(1)>');
    expect(article.querySelector('.mention')?.textContent).toBe('@bruno');
  });
});

describe('MessageList', () => {
  // The list measures its viewport and rows; give every element a size.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(60);
    // The list's box is the window the rows are drawn for; each row is a row's height.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return new DOMRect(0, 0, 800, this.classList.contains('msg-list') ? 600 : 60);
    });
  });

  it('shows day dividers, the new-messages divider after the read position, and skips deleted messages', () => {
    const now = Date.now();
    const messages = [
      msg('a', 1, { ts: new Date(now - 60_000 * 3).toISOString(), bodyMd: 'alpha' }),
      msg('b', 2, { ts: new Date(now - 60_000 * 2).toISOString(), bodyMd: 'beta', deletedAt: new Date(now).toISOString() }),
      msg('c', 3, { ts: new Date(now - 60_000).toISOString(), bodyMd: 'gamma', memberId: 'c' }),
    ];
    render(wrap(<MessageList messages={messages} meMemberId="me1" readUpToId="a" />));
    expect(screen.getByRole('separator', { name: 'Today' })).toBeTruthy();
    expect(screen.getByRole('separator', { name: 'New messages' })).toBeTruthy();
    expect(screen.getAllByRole('article')).toHaveLength(2);
    expect(screen.queryByText('beta')).toBeNull();
  });

  it('task chips read the title from the cached tasks list, and the generic text without one', () => {
    const task = 'task_abcdefghijkl';
    const client = qc();
    const body = [msg('a', 1, { bodyMd: 'see ' + task })];
    const view = render(wrap(<MessageList messages={body} meMemberId="me1" />, client));
    expect(screen.getByRole('link', { name: '◇ task card' }).getAttribute('href')).toBe('/board?task=' + task);
    act(() => client.setQueryData(tasksKey, { tasks: [{ id: task, title: 'Ship the <b>release</b>' }] }));
    view.rerender(wrap(<MessageList messages={body} meMemberId="me1" />, client));
    expect(screen.getByRole('link', { name: '◇ Ship the <b>release</b>' })).toBeTruthy();
  });

  it('after one\'s own send, what others write next still counts as new once the copy is swapped for the server\'s', async () => {
    const moves: (string | null)[] = [];
    function Screen({ messages }: { messages: Message[] }) {
      const [readUpTo, setReadUpTo] = useState<string | null>(null);
      const onChange = useCallback((id: string | null) => {
        moves.push(id);
        setReadUpTo(id);
      }, []);
      return <MessageList messages={messages} meMemberId="me1" readUpToId={readUpTo} onReadUpToChange={onChange} />;
    }
    const client = qc();
    const a = msg('a', 1, { bodyMd: 'alpha' });
    const view = render(wrap(<Screen messages={[a]} />, client));
    const show = (messages: Message[]) => view.rerender(wrap(<Screen messages={messages} />, client));
    show([a, msg('tmp_1', undefined, { memberId: 'me', bodyMd: 'mine' })]);
    show([a, msg('s', 2, { memberId: 'me1', bodyMd: 'mine' })]);
    await waitFor(() => expect(moves).toEqual(['tmp_1', 's']));
    // The reader scrolls up; another member writes.
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockReturnValue(5000);
    const log = screen.getByRole('log', { name: 'Messages' });
    log.scrollTop = 0;
    fireEvent.scroll(log);
    show([a, msg('s', 2, { memberId: 'me1', bodyMd: 'mine' }), msg('o', 3, { bodyMd: 'from someone else' })]);
    expect(await screen.findByRole('button', { name: 'Jump to 1 new message' })).toBeTruthy();
  });

  it('posts a reaction from the hover bar and pins through the pin toggle', async () => {
    server = stubServer({ 'POST /messages/a/reactions': { body: {} }, 'POST /messages/a/pin': { body: {} } });
    render(wrap(<MessageList messages={[msg('a', 1, { bodyMd: 'alpha' })]} meMemberId="me1" />));
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'React 🔥' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pin to channel' }));
    await waitFor(() =>
      expect(server.requests.map((r) => [r.method, r.path, r.body])).toEqual([
        ['POST', '/messages/a/reactions', { emoji: '🔥' }],
        ['POST', '/messages/a/pin', {}],
      ]),
    );
  });
});

describe('MessageItem translation', () => {
  it('keeps the body when the answer says the text is already in the language, and replaces it otherwise', async () => {
    server = stubServer({
      'POST /messages/t-same/translate': { body: { text: 'Guten Morgen (echo)', source: 'en', same: true } },
      'POST /messages/t-diff/translate': { body: { text: 'Good morning', source: 'de' } },
    });
    item(msg('t-same', 1, { memberId: 'b', bodyMd: 'Good morning, team' }));
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    expect(await screen.findByText('This message is already in your language.')).toBeTruthy();
    expect(screen.getByText('Good morning, team')).toBeTruthy();
    expect(screen.queryByText('Guten Morgen (echo)')).toBeNull();
    expect(document.querySelector('.msg-body')?.getAttribute('lang')).toBeNull();
    cleanup();

    item(msg('t-diff', 2, { memberId: 'b', bodyMd: 'Guten Morgen' }));
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    expect(await screen.findByText('Good morning')).toBeTruthy();
    expect(screen.queryByText('Guten Morgen')).toBeNull();
    expect(document.querySelector('.msg-body')?.getAttribute('lang')).toBe('en');
  });

  it.each([
    ['in the thread pane closes the pane', true, null],
    ['in the main list leaves the thread pane as it is', false, 'root1'],
  ])("the credit block's billing link %s", async (_case, inThread, threadAfter) => {
    server = stubServer({
      'POST /messages/t-credit/translate': { status: 402, body: { error: 'translate_credit_required' } },
      'GET /billing/status': {
        body: {
          chat: { state: 'active', canChange: true, seats: 2, seatPriceMicro: 8_000_000, trialEndsAt: null, renewsAt: null, cancelAtPeriodEnd: false },
          credit: { includedMicro: 0, includedExpiresAt: null, balanceMicro: 0, perSeatMicro: 5_000_000 },
          bots: { trialEndsAt: null, trialGrantMicro: 0 },
        },
      },
    });
    paneStore.getState().openThread('c1', 'root1');
    const client = qc();
    client.setQueryData(['me'], ME);
    render(wrap(<MessageItem msg={msg('t-credit', 1, { memberId: 'b', bodyMd: 'Bonjour' })} grouped={false} meMemberId="me1" onReact={vi.fn()} inThread={inThread} />, client));
    hover();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    const link = await screen.findByRole('link', { name: 'Manage billing' });
    fireEvent.click(link);
    expect(paneStore.getState().threadRootId).toBe(threadAfter);
    paneStore.getState().reset();
  });

  it('disables the translate button while the translation is loading', async () => {
    let answer: (value: { body: unknown }) => void = () => undefined;
    server = stubServer({ 'POST /messages/t-slow/translate': () => new Promise((resolve) => (answer = resolve)) });
    item(msg('t-slow', 1, { memberId: 'b', bodyMd: 'Bonjour' }));
    hover();
    const button = screen.getByRole('button', { name: 'Translate' }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    expect(await screen.findByRole('status')).toHaveProperty('textContent', 'Translating…');
    expect((screen.getByRole('button', { name: 'Translate' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer({ body: { text: 'Hello', source: 'fr' } }));
    expect(await screen.findByText('Hello')).toBeTruthy();
    const after = screen.getByRole('button', { name: 'Translate' }) as HTMLButtonElement;
    expect(after.disabled).toBe(false);
    expect(after.getAttribute('aria-pressed')).toBe('true');
    expect(server.requests.filter((r) => r.path === '/messages/t-slow/translate')).toHaveLength(1);
  });
});
