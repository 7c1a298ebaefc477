import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../../../../protocol/src/api';
import { msg } from '../../../tests/fakes/conversation-data';
import { cacheMembers } from '../../../tests/fakes/members';
import { LiveRegion } from '../../shared/ui/live-region';
import { arrivedFromOthers, useArrivalAnnouncement } from './arrival';
import { MessageList } from './message-list';
import { TestProviders, testQueryClient } from '../../../tests/render';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const from = (id: string, memberId: string, bodyMd = 'text ' + id) => msg(id, undefined, { memberId, bodyMd });

describe('arrivedFromOthers', () => {
  const base = [from('a', 'b'), from('b', 'me1'), from('c', 'b')];
  it.each<[string, string | null, Message[], string | null]>([
    ['the first messages into an empty list', null, base, 'c'],
    ['nothing when an empty list fills with more than the last ones at once', null, Array.from({ length: 51 }, (_, i) => from('n' + i, 'b')), null],
    ['nothing when the newest did not change', 'c', base, null],
    ['the newest from someone else', 'c', [...base, from('d', 'b'), from('e', 'c')], 'e'],
    ['someone else before the own send', 'c', [...base, from('d', 'b'), from('e', 'me1')], 'd'],
    ['nothing for an own send', 'c', [...base, from('d', 'me1')], null],
    ['nothing for an optimistic own copy', 'c', [...base, from('d', 'me')], null],
    ['nothing for another conversation', 'zz', [from('x', 'b'), from('y', 'b')], null],
  ])('%s', (_, previous, messages, wanted) => {
    expect(arrivedFromOthers(previous, messages, 'me1')?.id ?? null).toBe(wanted);
  });
});

function Announcer({ messages, loaded }: { messages: Message[]; loaded?: boolean }) {
  return <LiveRegion text={useArrivalAnnouncement(messages, 'me1', loaded)} />;
}

describe('the arrival announcement', () => {
  it('reads each message from someone else once, and a re-render or older history leaves it as it is', () => {
    const client = testQueryClient();
    cacheMembers(client, [
      { memberId: 'me1', kind: 'user', name: 'Ada', handle: 'ada' },
      { memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' },
    ]);
    const wrap = (node: ReactNode) => <TestProviders client={client} path={false}>{node}</TestProviders>;
    const first = [from('a', 'b', 'old news')];
    const view = render(wrap(<Announcer messages={first} />));
    const region = view.container.querySelector('[aria-live="polite"]')!;
    expect(region.textContent).toBe('');
    const arrived = [...first, from('b', 'b', 'lunch at noon?')];
    view.rerender(wrap(<Announcer messages={arrived} />));
    expect(region.textContent).toBe('Bruno: lunch at noon?');
    const changes = new MutationObserver(() => undefined);
    changes.observe(region, { subtree: true, childList: true, characterData: true });
    view.rerender(wrap(<Announcer messages={[...arrived]} />));
    view.rerender(wrap(<Announcer messages={[from('older', 'b'), ...arrived]} />));
    view.rerender(wrap(<Announcer messages={[from('older', 'b'), ...arrived, from('c', 'me1', 'yes')]} />));
    expect(changes.takeRecords()).toHaveLength(0);
    expect(region.textContent).toBe('Bruno: lunch at noon?');
    changes.disconnect();
  });

  it('reads nothing of the messages the list opened with, and the first message into a list that opened empty', () => {
    const client = testQueryClient();
    cacheMembers(client, [{ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' }]);
    const wrap = (node: ReactNode) => <TestProviders client={client} path={false}>{node}</TestProviders>;
    const opened = render(wrap(<Announcer messages={[from('a', 'b', 'old news'), from('b', 'b', 'older news')]} />));
    expect(opened.container.querySelector('[aria-live="polite"]')!.textContent).toBe('');
    opened.unmount();

    const empty = render(wrap(<Announcer messages={[]} />));
    const region = empty.container.querySelector('[aria-live="polite"]')!;
    expect(region.textContent).toBe('');
    empty.rerender(wrap(<Announcer messages={[from('a', 'b', 'hello there')]} />));
    expect(region.textContent).toBe('Bruno: hello there');
  });

  it('reads a message as the words it shows, without its markdown', () => {
    const client = testQueryClient();
    cacheMembers(client, [{ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' }]);
    const wrap = (node: ReactNode) => <TestProviders client={client} path={false}>{node}</TestProviders>;
    const first = [from('a', 'b', 'old news')];
    const view = render(wrap(<Announcer messages={first} />));
    view.rerender(wrap(<Announcer messages={[...first, from('b', 'b', 'With **bold**, _this_ and `code`\n\n- one\n- two')]} />));
    expect(view.container.querySelector('[aria-live="polite"]')!.textContent).toBe('Bruno: With bold, this and code one two');
  });

  it('reads nothing of what a list still loading opens with, then what comes after', () => {
    const client = testQueryClient();
    cacheMembers(client, [{ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' }]);
    const wrap = (node: ReactNode) => <TestProviders client={client} path={false}>{node}</TestProviders>;
    const root = from('root', 'b', 'the question');
    const view = render(wrap(<Announcer messages={[root]} loaded={false} />));
    const region = view.container.querySelector('[aria-live="polite"]')!;
    const replies = [root, from('r1', 'b', 'an old reply')];
    view.rerender(wrap(<Announcer messages={replies} loaded />));
    expect(region.textContent).toBe('');
    view.rerender(wrap(<Announcer messages={[...replies, from('r2', 'b', 'a new reply')]} loaded />));
    expect(region.textContent).toBe('Bruno: a new reply');
  });
});

describe('the message list', () => {
  it('reads a message that comes in from someone else in its region, and the arrows move between its rows', () => {
    // A laid-out list, so that its rows are drawn.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(60);
    const client = testQueryClient();
    cacheMembers(client, [{ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' }]);
    const wrap = (messages: Message[]) => (
      <TestProviders client={client}>
        <MessageList messages={messages} meMemberId="me1" />
      </TestProviders>
    );
    const first = [from('a', 'b', 'old news'), from('b', 'me1', 'mine')];
    const view = render(wrap(first));
    const log = screen.getByRole('log', { name: 'Messages' });
    expect(log.getAttribute('aria-live')).toBe('off');
    expect(screen.getByRole('status').textContent).toBe('');
    view.rerender(wrap([...first, from('c', 'b', 'lunch at noon?')]));
    expect(screen.getByRole('status').textContent).toBe('Bruno: lunch at noon?');

    log.focus();
    const rows = () => screen.getAllByRole('article');
    fireEvent.keyDown(log, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(rows()[2]);
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(rows()[1]);
    fireEvent.keyDown(document.activeElement!, { key: 'Home' });
    expect(document.activeElement).toBe(rows()[0]);
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(document.activeElement).toBe(rows()[0]);
  });
});
