import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Profiler } from 'react';
import { Route, Routes, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { meQueryOptions } from '../../shared/session/session-queries';
import type { Conversation, MeAnswer, Message } from '../../../../protocol/src/api';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { conv, msg } from '../../../tests/fakes/conversation-data';
import { cacheMembers } from '../../../tests/fakes/members';
import { conversationsKey, useConversations } from '../conversations';
import { paneStore } from '../../shared/panes/pane-store';
import { ChannelView } from './channel-view';
import { pinText, typingLine, typingSentence } from './conversation-parts';
import { loadLocale } from '../../shared/i18n/load-locale';
import { translateText, type TextValues } from '../../shared/i18n/translate';
import { DmView } from './dm-view';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

let location = '';
let locationState: unknown = null;
let go: (to: string) => void = () => undefined;
function Where() {
  const l = useLocation();
  location = l.pathname + l.search;
  locationState = l.state;
  go = useNavigate();
  return null;
}

/** The member directory the next shown screen finds in its query cache. */
let directory: unknown[] = [];

function show(path: string | { pathname: string; state: unknown }) {
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, ME as MeAnswer);
  if (directory.length > 0) cacheMembers(qc, directory);
  renderWithProviders(
    <>
      <Where />
      <Routes>
        <Route path="/c/:id" element={<ChannelView />} />
        <Route path="/d/:memberId" element={<DmView />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
    </>,
    { client: qc, path },
  );
  return qc;
}

const root = msg('root', 1, { bodyMd: 'the root', replyCount: 1, memberId: 'M2' });
const reply = msg('r1', 2, { bodyMd: 'the reply', parentId: 'root', memberId: 'M2' });

function channelServer(extra: Record<string, unknown> = {}, channel: Partial<Conversation> = {}, roleOfMe: 'admin' | 'member' = 'admin') {
  const general = conv('c1', { name: 'general', topic: 'News', memberIds: ['M1', 'M2'], ...channel });
  return stubServer({
    'GET /conversations': { body: { conversations: [general] } },
    'GET /conversations/c1': { body: { conversation: general, members: [{ memberId: 'M1', role: roleOfMe }, { memberId: 'M2', role: 'member' }] } },
    'GET /members': { body: { humans: [], agents: [] } },
    'GET /conversations/c1/messages': () => ({ body: { messages: [root], hasMore: false } }),
    'GET /conversations/c1/pins': { body: { pins: [] } },
    'POST /conversations/c1/read': { body: {} },
    'POST /notifications/read-by-conversation': { body: {} },
    ...(extra as Record<string, { body: unknown }>),
  });
}

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(60);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  paneStore.getState().reset();
  directory = [];
  localStorage.clear();
});

describe('ChannelView', () => {
  it('a "?m=" link to a reply opens its thread with the reply highlighted and removes the parameter', async () => {
    const server = channelServer({
      'GET /conversations/c1/messages/around': { body: { messages: [reply], targetId: 'r1', hasEarlier: false, parentId: 'root', parentMessage: root } },
    });
    show('/c/c1?m=r1');
    const pane = await screen.findByRole('complementary', { name: 'Thread' });
    await waitFor(() => expect(location).toBe('/c/c1'), { timeout: 5000 });
    await waitFor(() => expect(within(pane).getByText('the reply')).toBeTruthy());
    expect(within(pane).getByText('1 reply')).toBeTruthy();
    expect(within(pane).getByText('the reply').closest('.msg')!.className).toContain('highlight');
    expect(paneStore.getState().threadRootId).toBe('root');
    expect(server.requests.filter((r) => r.path.endsWith('/around'))).toHaveLength(1);
    // The thread list was seeded by the jump: no refresh of it on mount.
    expect(server.fetchMock.mock.calls.some(([u]) => String(u).includes('parent_id=root'))).toBe(false);
    expect(server.requests.some((r) => r.method === 'POST' && r.path === '/notifications/read-by-conversation')).toBe(true);
  });

  it('after a jump into one thread, opening another thread from the list refreshes that thread', async () => {
    const other = msg('root2', 3, { bodyMd: 'another root', replyCount: 1, memberId: 'M2' });
    const server = channelServer({
      'GET /conversations/c1/messages': { body: { messages: [root, other], hasMore: false } },
      'GET /conversations/c1/messages/around': { body: { messages: [reply], targetId: 'r1', hasEarlier: false, parentId: 'root', parentMessage: root } },
    });
    show('/c/c1?m=r1');
    const pane = await screen.findByRole('complementary', { name: 'Thread' });
    await waitFor(() => expect(within(pane).getByText('the reply')).toBeTruthy());
    const fetched = (parent: string) =>
      server.fetchMock.mock.calls.filter(([u]) => new URL(String(u), 'http://page.test').searchParams.get('parent_id') === parent).length;
    expect(fetched('root')).toBe(0);
    const main = screen.getByRole('region', { name: '#general' });
    const row = within(main).getByText('another root').closest('.msg') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: /1 reply/ }));
    await waitFor(() => expect(fetched('root2')).toBe(1));
    expect(paneStore.getState().threadRootId).toBe('root2');
  });

  it('the same "?m=" address opened twice in a row jumps once; another message jumps again', async () => {
    const server = channelServer({
      'GET /conversations/c1/messages/around': { body: { messages: [root], targetId: 'root', hasEarlier: false } },
    });
    show('/c/c1?m=root');
    await waitFor(() => expect(location).toBe('/c/c1'), { timeout: 5000 });
    act(() => go('/c/c1?m=root'));
    await waitFor(() => expect(location).toBe('/c/c1?m=root'));
    expect(server.requests.filter((r) => r.path.endsWith('/around'))).toHaveLength(1);
    // Another message jumps and leaves the plain address; by then a second jump to the first would have asked too.
    act(() => go('/c/c1?m=r1'));
    await waitFor(() => expect(location).toBe('/c/c1'));
    expect(server.requests.filter((r) => r.path.endsWith('/around'))).toHaveLength(2);
  });

  it('an archived channel offers its admins "Unarchive channel", which unarchives it', async () => {
    const server = channelServer({ 'POST /conversations/c1/unarchive': { body: {} } }, { archived: true });
    show('/c/c1');
    await screen.findByRole('button', { name: '2 members' });
    fireEvent.click(screen.getByRole('button', { name: 'Channel actions' }));
    expect(screen.queryByRole('menuitem', { name: 'Archive channel' })).toBeNull();
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Unarchive channel' }));
    await waitFor(() => expect(server.requests.some((r) => r.method === 'POST' && r.path === '/conversations/c1/unarchive')).toBe(true));
  });

  it('header: title and topic, no pins button without pins, member count, archived notice instead of the composer', async () => {
    channelServer({}, { archived: true });
    show('/c/c1');
    expect(await screen.findByRole('heading', { name: '#general' })).toBeTruthy();
    expect(screen.getByText('News')).toBeTruthy();
    expect(await screen.findByRole('button', { name: '2 members' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Pinned messages/ })).toBeNull();
    expect(screen.getByText("This channel is archived — it's read-only. An admin can unarchive it from the channel menu.")).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Message' })).toBeNull();
  });

  it('deleting refuses a typed name with a leading "#"', async () => {
    const server = channelServer({ 'DELETE /conversations/c1': { body: {} } });
    vi.stubGlobal('confirm', vi.fn(() => true));
    vi.stubGlobal('prompt', vi.fn(() => '#general'));
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    show('/c/c1');
    await screen.findByRole('button', { name: '2 members' });
    fireEvent.click(screen.getByRole('button', { name: 'Channel actions' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Delete channel…' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("Name didn't match — not deleted."));
    expect(server.requests.some((r) => r.method === 'DELETE')).toBe(false);

    vi.stubGlobal('prompt', vi.fn(() => 'general'));
    fireEvent.click(screen.getByRole('button', { name: 'Channel actions' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Delete channel…' }));
    await waitFor(() => expect(location).toBe('/members'), { timeout: 5000 });
    expect(server.requests.some((r) => r.method === 'DELETE' && r.path === '/conversations/c1')).toBe(true);
  });

  it('a press without a pointer opens the header menu; an item chosen at once leaves it closed, and the next press opens it', async () => {
    channelServer();
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    show('/c/c1');
    await screen.findByRole('button', { name: '2 members' });
    const trigger = screen.getByRole('button', { name: 'Channel actions' });
    // What an assistive technology sends: mouse events and a click, no pointer events.
    const press = (element: Element) => {
      fireEvent.mouseDown(element);
      fireEvent.mouseUp(element);
      fireEvent.click(element);
    };
    for (let round = 1; round <= 2; round++) {
      press(trigger);
      // Chosen before the page has drawn a frame with the menu open.
      press(screen.getByRole('menuitem', { name: 'Delete channel…' }));
      expect(confirm).toHaveBeenCalledTimes(round);
      await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
      // Frames go by and the menu stays shut.
      await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))));
      expect(screen.queryByRole('menu')).toBeNull();
      expect(trigger.getAttribute('aria-expanded')).toBe('false');
    }
    press(trigger);
    expect(screen.getByRole('menuitem', { name: 'Delete channel…' })).toBeTruthy();
  });

  it('sends from the composer into the list, and posts typing on every edit', async () => {
    let posted: Message | null = null;
    const server = channelServer({
      'POST /conversations/c1/typing': { body: {} },
      'POST /conversations/c1/messages': (init: RequestInit) => {
        const body = JSON.parse(String(init.body)) as { bodyMd: string };
        posted = msg('new1', 5, { bodyMd: body.bodyMd, memberId: 'M1' });
        return { body: { message: posted } };
      },
    });
    show('/c/c1');
    const box = await screen.findByRole('textbox', { name: 'Message' });
    expect(box.getAttribute('placeholder')).toBe('Message #general');
    fireEvent.change(box, { target: { value: 'hello all' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(await screen.findByText('hello all')).toBeTruthy();
    expect(server.requests.filter((r) => r.path === '/conversations/c1/typing')).toHaveLength(1);
    expect(server.requests.find((r) => r.path === '/conversations/c1/messages' && r.method === 'POST')?.body).toMatchObject({ bodyMd: 'hello all', parentId: null });
  });
});

describe('DmView', () => {
  it('creates the direct conversation once when none exists, then shows it', async () => {
    let lists = 0;
    const server = stubServer({
      'GET /conversations': () => ({ body: { conversations: lists++ === 0 ? [] : [conv('d9', { kind: 'dm', memberIds: ['M1', 'M2'] })] } }),
      'POST /conversations': { body: { id: 'd9' } },
      'GET /members': { body: { humans: [], agents: [] } },
      'GET /conversations/d9/messages': { body: { messages: [], hasMore: false } },
      'POST /conversations/d9/read': { body: {} },
      'POST /notifications/read-by-conversation': { body: {} },
    });
    show('/d/M2');
    await screen.findByRole('textbox', { name: 'Message' });
    expect(server.requests.filter((r) => r.method === 'POST' && r.path === '/conversations')).toEqual([
      { method: 'POST', path: '/conversations', body: { kind: 'dm', memberIds: ['M2'] } },
    ]);
  });

  it('shows the retry screen when creation fails', async () => {
    stubServer({
      'GET /conversations': { body: { conversations: [] } },
      'POST /conversations': { status: 500, body: { error: 'boom' } },
      'GET /members': { body: { humans: [], agents: [] } },
    });
    show('/d/M2');
    expect(await screen.findByText('Could not open this conversation.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Try again' })).toBeTruthy();
  });

  it('says when a bot keeps its direct messages to its owner', async () => {
    stubServer({
      'GET /conversations': { body: { conversations: [] } },
      'POST /conversations': { status: 403, body: { error: 'bot_dm_owner_only' } },
      'GET /members': { body: { humans: [], agents: [] } },
    });
    show('/d/M2');
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not open this conversation.');
    expect(alert.textContent).toContain('Only the owner can open a DM with this bot.');
  });
});

describe('DmView with a conversation', () => {
  const dm = conv('d1', { kind: 'dm', memberIds: ['M1', 'M2'] });
  const other = msg('o1', 1, { bodyMd: 'from the other side', memberId: 'M2' });
  const older = msg('o0', 0, { bodyMd: 'an older one', memberId: 'M2' });
  const bruno = {
    memberId: 'M2', id: 'u2', kind: 'user' as const, name: 'Bruno Silva', handle: 'bruno', email: 'bruno@example.com', role: 'member' as const,
    title: null, avatarColor: 'teal', avatarUrl: null, statusEmoji: '🌴', statusText: 'away', statusExpiresAt: '2020-01-01T00:00:00Z',
  };
  function dmServer(extra: Record<string, unknown> = {}) {
    directory = [bruno];
    return stubServer({
      'GET /conversations': { body: { conversations: [dm] } },
      'GET /members': { body: { humans: [bruno], agents: [] } },
      'GET /blocks': { body: { blocks: [] } },
      'GET /conversations/d1/messages': { body: { messages: [other], hasMore: false } },
      'POST /conversations/d1/read': { body: {} },
      'POST /notifications/read-by-conversation': { body: {} },
      ...(extra as Record<string, { body: unknown }>),
    });
  }

  it('offers "Report" on the other member\'s messages and sends the report', async () => {
    const server = dmServer({ 'POST /messages/o1/report': { body: {} } });
    show('/d/M2');
    const row = (await screen.findByText('from the other side')).closest('.msg')!;
    fireEvent.mouseEnter(row);
    fireEvent.click(await within(row as HTMLElement).findByRole('button', { name: 'Report this message' }));
    const dialog = await screen.findByRole('dialog', { name: "Report Bruno Silva's message" });
    fireEvent.click(within(dialog).getByRole('radio', { name: 'Spam or a scam' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send report' }));
    expect(await screen.findByText('Report sent')).toBeTruthy();
    expect(server.requests.find((r) => r.path === '/messages/o1/report')?.body).toEqual({ reason: 'spam', note: '' });
  });

  it('opens a message given by "?m=" (as search links it) and removes the parameter', async () => {
    const server = dmServer({
      'GET /conversations/d1/messages/around': { body: { messages: [older, other], targetId: 'o0', hasEarlier: false } },
    });
    show('/d/M2?m=o0');
    await waitFor(() => expect(location).toBe('/d/M2'), { timeout: 5000 });
    await waitFor(() => expect(screen.getByText('an older one').closest('.msg')!.className).toContain('highlight'));
    expect(server.requests.filter((r) => r.path.endsWith('/around'))).toHaveLength(1);
  });

  it('a reply given by "?m=" opens its thread in the direct view', async () => {
    const dmRoot = msg('droot', 1, { bodyMd: 'dm root', replyCount: 1, memberId: 'M2' });
    const dmReply = msg('dr1', 2, { bodyMd: 'dm reply', parentId: 'droot', memberId: 'M2' });
    dmServer({
      'GET /conversations/d1/messages/around': { body: { messages: [dmReply], targetId: 'dr1', hasEarlier: false, parentId: 'droot', parentMessage: dmRoot } },
    });
    show('/d/M2?m=dr1');
    const pane = await screen.findByRole('complementary', { name: 'Thread' });
    await waitFor(() => expect(within(pane).getByText('dm reply').closest('.msg')!.className).toContain('highlight'));
    expect(location).toBe('/d/M2');
  });

  const lesson = (extra: Record<string, unknown> = {}) => ({
    learn: { id: 'lesson-1', text: 'Turn these notes into to-dos.', userId: ME.user.id, workspaceId: ME.workspaceId, memberId: 'M2', ...extra },
  });

  it('puts a lesson\'s request after what is already typed, once, and drops it from the history entry', async () => {
    dmServer();
    localStorage.setItem('tw:draft:d1', JSON.stringify({ body: 'Hello' }));
    show({ pathname: '/d/M2', state: lesson() });
    const box = (await screen.findByRole('textbox', { name: 'Message' })) as HTMLTextAreaElement;
    await waitFor(() => expect(box.value).toBe('Hello\n\nTurn these notes into to-dos.'));
    await waitFor(() => expect(locationState).toBeNull());
    expect(location).toBe('/d/M2');
  });

  it.each([
    ['another account', { userId: 'U9' }],
    ['another member', { memberId: 'M7' }],
    ['a text over 4000 characters', { text: 'x'.repeat(4001) }],
  ])('leaves the box alone for a lesson request meant for %s', async (_what, extra) => {
    dmServer();
    show({ pathname: '/d/M2', state: lesson({ id: 'lesson-' + _what, ...extra }) });
    const box = (await screen.findByRole('textbox', { name: 'Message' })) as HTMLTextAreaElement;
    await screen.findByText('from the other side');
    expect(box.value).toBe('');
  });

  it('header: an expired status is not shown, and the mute button carries its title', async () => {
    dmServer();
    const qc = show('/d/M2');
    const mute = await screen.findByRole('button', { name: 'Mute conversation' });
    expect(mute.getAttribute('title')).toBe('Mute conversation');
    await screen.findByText('@bruno');
    expect(screen.queryByText(/away/)).toBeNull();
    act(() => cacheMembers(qc, [{ ...bruno, statusExpiresAt: null }]));
    expect(screen.getByText('🌴 away')).toBeTruthy();
  });
});

describe('the open conversation and the other conversations\' messages', () => {
  // What a sidebar row shows of another conversation: it redraws on each of that conversation's messages.
  function OtherUnread() {
    const other = useConversations().data?.conversations.find((c) => c.id === 'c2');
    return <p>{`elsewhere unread ${other?.unreadCount ?? 0}`}</p>;
  }

  it.each([
    { screenName: 'a channel', path: '/c/c1', open: conv('c1', { name: 'general', memberIds: ['M1', 'M2'] }), heading: '#general' },
    { screenName: 'a direct conversation', path: '/d/M2', open: conv('c1', { kind: 'dm', memberIds: ['M1', 'M2'] }), heading: 'Bruno Silva' },
  ])('a new message in another conversation, or one counted in its own entry, leaves $screenName as drawn; a change it shows redraws it', async ({ path, open, heading }) => {
    const elsewhere = conv('c2', { name: 'random', memberIds: ['M1', 'M2'] });
    const bruno = { memberId: 'M2', id: 'u2', kind: 'user' as const, name: 'Bruno Silva', handle: 'bruno', email: 'b@example.com', role: 'member' as const, title: null, avatarColor: 'teal', avatarUrl: null };
    directory = [bruno];
    stubServer({
      'GET /conversations': { body: { conversations: [open, elsewhere] } },
      'GET /conversations/c1': { body: { conversation: open, members: [{ memberId: 'M1', role: 'member' }, { memberId: 'M2', role: 'member' }] } },
      'GET /members': { body: { humans: [bruno], agents: [] } },
      'GET /blocks': { body: { blocks: [] } },
      'GET /conversations/c1/messages': { body: { messages: [root], hasMore: false } },
      'GET /conversations/c1/pins': { body: { pins: [] } },
      'POST /conversations/c1/read': { body: {} },
      'POST /notifications/read-by-conversation': { body: {} },
    });
    const qc = testQueryClient();
    qc.setQueryData(meQueryOptions().queryKey, ME as MeAnswer);
    cacheMembers(qc, directory);
    let draws = 0;
    renderWithProviders(
      <>
        <OtherUnread />
        <Profiler id="open conversation" onRender={() => void draws++}>
          <Routes>
            <Route path="/c/:id" element={<ChannelView />} />
            <Route path="/d/:memberId" element={<DmView />} />
          </Routes>
        </Profiler>
      </>,
      { client: qc, path },
    );
    await screen.findByText('the root');
    await waitFor(() => expect(screen.getAllByText(heading).length).toBeGreaterThan(0));
    // Settled: the list, the members and the read marks are in.
    await waitFor(() => expect(qc.isFetching() + qc.isMutating()).toBe(0));
    await act(async () => undefined);
    const before = draws;

    // As the realtime feed counts a new message: the list and that conversation's entry are new objects.
    const count = (list: { conversations: Conversation[] }, i: number) => ({
      ...list,
      conversations: list.conversations.map((c) => (c.id === 'c2' ? { ...c, unreadCount: i, lastMessageAt: new Date(i * 1000).toISOString() } : c)),
    });
    for (let i = 1; i <= 3; i++) {
      act(() => void qc.setQueryData(conversationsKey, (list: { conversations: Conversation[] }) => count(list, i)));
      await screen.findByText(`elsewhere unread ${i}`);
    }
    expect(draws).toBe(before);

    // Its own entry's counters and last message time, which each of its own messages makes new, show nowhere on
    // the screen: they leave it as drawn too.
    for (let i = 1; i <= 3; i++) {
      act(
        () =>
          void qc.setQueryData(conversationsKey, (list: { conversations: Conversation[] }) => ({
            ...list,
            conversations: list.conversations.map((c) => (c.id === 'c1' ? { ...c, unreadCount: i, lastMessageAt: new Date(i * 1000).toISOString() } : c)),
          })),
      );
      await act(async () => undefined);
    }
    expect(draws).toBe(before);

    // Its own entry changing (muted elsewhere) does reach it.
    act(() => void qc.setQueryData(conversationsKey, (list: { conversations: Conversation[] }) => ({ ...list, conversations: list.conversations.map((c) => (c.id === 'c1' ? { ...c, muted: true } : c)) })));
    await waitFor(() => expect(draws).toBeGreaterThan(before));
  });
});

describe('conversation parts', () => {
  it('pins drop markup and cut at 280', () => {
    expect(pinText('  **bold** `code` [link] # h > q_ ')).toBe('bold code link  h  q');
    expect(pinText('x'.repeat(300))).toBe('x'.repeat(280) + '…');
  });

  it('the typing line never names the user and expires entries', () => {
    const dir = new Map([['b', { name: 'Bruno' } as never]]);
    const typing = new Map([
      ['M1', 1000],
      ['b', 1000],
      ['z', 1000],
      ['old', 0],
    ]);
    expect(typingLine(typing, 'M1', dir, 5000, 4500)).toBe('Bruno and someone are typing…');
    // The word for an unknown member comes in the page's language.
    expect(typingLine(typing, 'M1', dir, 5000, 4500, 'quelqu’un')).toBe('Bruno and quelqu’un are typing…');
    expect(typingLine(new Map([['M1', 1000]]), 'M1', dir, 1000, 4500)).toBeNull();
  });

  // One name, two names and several each make a whole sentence, the verb in the form its subject takes.
  it.each([
    ['en', ['Ada'], 'Ada is typing…'],
    ['en', ['Ada', 'Bruno'], 'Ada and Bruno are typing…'],
    ['en', ['Ada', 'Bruno', 'Chen'], 'Ada, Bruno, and Chen are typing…'],
    ['de', ['Ada', 'Bruno'], 'Ada und Bruno schreiben…'],
    ['fr', ['Ada', 'Bruno', 'Chen'], 'Ada, Bruno et Chen sont en train d’écrire…'],
    ['ru', ['Ада'], 'Ада печатает…'],
    ['ru', ['Ада', 'Бруно', 'Чэнь'], 'Ада, Бруно и Чэнь печатают…'],
    ['pl', ['Ada', 'Bruno'], 'Ada i Bruno piszą…'],
    ['ar', ['علي'], 'علي يكتب…'],
    ['ar', ['علي', 'سارة'], 'علي وسارة يكتبان…'],
    ['ar', ['علي', 'سارة', 'ليلى'], 'علي وسارة وليلى يكتبون…'],
  ] as const)('%s: %j typing', async (lang, names, sentence) => {
    await loadLocale(lang);
    const tx = (phrase: string, values?: TextValues) => translateText(lang, phrase, values);
    expect(typingSentence(lang, tx, names).replace(/[\u2067-\u2069]/g, '')).toBe(sentence);
  });
});
