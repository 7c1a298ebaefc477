import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Notification, NotificationList } from '../../../../protocol/src/api';
import { stubServer } from '../../../tests/fakes/server-stub';
import { bus } from '../../shared/realtime/bus';
import { NotificationBell } from './notification-bell';
import {
  addNotification,
  applyNotificationRead,
  badgeText,
  groupNotifications,
  isInAppLink,
  notificationAge,
  unreadGroupCount,
} from './notification-list';
import { notificationsQueryOptions } from './api/notifications-query';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const NOW = Date.parse('2026-03-04T12:00:00Z');
let seq = 0;
const note = (extra: Partial<Notification> = {}): Notification => ({
  id: 'n' + ++seq,
  kind: 'mention',
  title: 'Bea mentioned you',
  readAt: null,
  createdAt: new Date(NOW - seq * 1000).toISOString(),
  ...extra,
});
const listOf = (notifications: Notification[]): NotificationList => ({ notifications, hasMore: false, nextBefore: null });

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('notification list', () => {
  it('groups by conversation, then task, then id, newest latest first, and counts unread groups once', () => {
    const a = note({ conversationId: 'C1', createdAt: '2026-03-04T11:00:00Z' });
    const b = note({ conversationId: 'C1', createdAt: '2026-03-04T10:00:00Z' });
    const c = note({ conversationId: 'C1', createdAt: '2026-03-04T09:00:00Z', readAt: '2026-03-04T09:30:00Z' });
    const t = note({ taskId: 'T1', createdAt: '2026-03-04T11:30:00Z', readAt: 'x' });
    const lone = note({ createdAt: '2026-03-04T08:00:00Z' });
    const groups = groupNotifications([a, t, b, c, lone]);
    expect(groups.map((g) => [g.key, g.latest.id, g.total, g.unread])).toEqual([
      ['t:T1', t.id, 1, 0],
      ['c:C1', a.id, 3, 2],
      ['n:' + lone.id, lone.id, 1, 1],
    ]);
    expect(unreadGroupCount(groups)).toBe(2);
  });

  it('adds a new notification once and starts a list when none is cached', () => {
    const n = note();
    const list = addNotification(undefined, n);
    expect(list).toEqual(listOf([n]));
    expect(addNotification(list, n)).toBe(list);
    expect(addNotification(list, note({ id: 'other' })).notifications.map((x) => x.id)).toEqual(['other', n.id]);
  });

  it('marks one notification read by id, and every one for a null id', () => {
    const list = listOf([note({ id: 'a' }), note({ id: 'b' }), note({ id: 'c', readAt: 'before' })]);
    expect(applyNotificationRead(list, 'a', 'now')!.notifications.map((n) => n.readAt)).toEqual(['now', null, 'before']);
    expect(applyNotificationRead(list, null, 'now')!.notifications.map((n) => n.readAt)).toEqual(['now', 'now', 'before']);
    expect(applyNotificationRead(list, 'zzz', 'now')).toBe(list);
  });

  it.each([
    [0, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
  ])('badge for %s is %s', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it.each([
    [-5_000, 'just now'],
    [59_999, 'just now'],
    [60_000, '1m'],
    [3_599_999, '59m'],
    [3_600_000, '1h'],
    [86_399_999, '23h'],
    [86_400_000 * 3.5, '3d'],
  ])('%s ms ago reads %s', (ago, text) => {
    expect(notificationAge(new Date(NOW - ago).toISOString(), NOW)).toBe(text);
  });

  it.each([
    ['de', 30_000, 'jetzt'],
    ['de', 60_000 * 5, '5 Min.'],
    ['ko', 3_600_000, '1시간'],
    ['ko', 86_400_000 * 2, '2일'],
    ['ar', 3_600_000, '1 س'],
  ] as const)('in %s, %s ms ago reads %s', (lang, ago, text) => {
    expect(notificationAge(new Date(NOW - ago).toISOString(), NOW, lang)).toBe(text);
  });

  it.each([
    ['/c/C1?m=1', true],
    ['/', true],
    ['//evil.example.com/x', false],
    ['/\\evil.example.com', false],
    ['https://evil.example.com', false],
    ['javascript:alert(1)', false],
    [undefined, false],
  ])('%s is an in-app link: %s', (link, ok) => {
    expect(isInAppLink(link)).toBe(ok);
  });
});

function Where() {
  const loc = useLocation();
  return <span aria-label="location">{loc.pathname + loc.search}</span>;
}

function mount(initial: Notification[] | null) {
  const qc = testQueryClient();
  if (initial) qc.setQueryData(notificationsQueryOptions().queryKey, listOf(initial));
  renderWithProviders(
    <>
      <NotificationBell now={() => NOW} />
      <Where />
    </>,
    { client: qc },
  );
  return qc;
}

describe('NotificationBell', () => {
  it('counts three mentions in one channel once, lists them as one entry with a pill, and opens the link after marking the conversation read', async () => {
    const mentions = [1, 2, 3].map((i) => note({ id: 'm' + i, conversationId: 'C1', link: '/c/C1', body: 'body ' + i }));
    let listed = listOf(mentions);
    const server = stubServer({
      'GET /notifications': () => ({ body: listed }),
      'POST /notifications/read-by-conversation': () => {
        listed = listOf(mentions.map((n) => ({ ...n, readAt: 'now' })));
        return { body: { ok: true } };
      },
    });
    mount(null);
    const bell = await screen.findByRole('button', { name: 'Notifications (1)' });
    fireEvent.click(bell);
    const drawer = await screen.findByRole('dialog', { name: 'Notifications' });
    const entries = within(drawer).getAllByRole('listitem');
    expect(entries).toHaveLength(1);
    expect(entries[0]!.textContent).toContain('Bea mentioned you3');
    expect(entries[0]!.textContent).toContain('body 1');
    fireEvent.click(within(entries[0]!).getByRole('button'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByLabelText('location').textContent).toBe('/c/C1');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Notifications' })).toBeTruthy());
    expect(server.requests.find((r) => r.method === 'POST')).toMatchObject({ path: '/notifications/read-by-conversation', body: { conversationId: 'C1' } });
  });

  it('lists a notification arriving twice once, and a null read event clears the badge', async () => {
    stubServer({ 'GET /notifications': { body: listOf([]) } });
    const qc = mount([]);
    const n = note({ id: 'live', title: 'New DM', kind: 'dm' });
    act(() => bus.emit({ type: 'notification.new', notification: n }));
    act(() => bus.emit({ type: 'notification.new', notification: n }));
    fireEvent.click(await screen.findByRole('button', { name: 'Notifications (1)' }));
    expect(within(await screen.findByRole('dialog')).getAllByRole('listitem')).toHaveLength(1);
    act(() => bus.emit({ type: 'notification.read', notificationId: null }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Mark all read' })).toBeNull());
    expect(qc.getQueryData<NotificationList>(notificationsQueryOptions().queryKey)!.notifications[0]!.readAt).not.toBeNull();
  });

  it('a group without a link only closes the drawer; its unread ids are marked read one by one', async () => {
    const server = stubServer({ 'GET /notifications': { body: listOf([]) } });
    const a = note({ id: 'x1', taskId: 'T9', kind: 'task_assigned', title: 'Assigned' });
    const b = note({ id: 'x2', taskId: 'T9', kind: 'task_comment', title: 'Comment' });
    mount([a, b]);
    fireEvent.click(screen.getByRole('button', { name: 'Notifications (1)' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: /Assigned/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByLabelText('location').textContent).toBe('/');
    await waitFor(() => expect(server.requests.filter((r) => r.method === 'POST').map((r) => r.path).sort()).toEqual(['/notifications/x1/read', '/notifications/x2/read']));
  });

  it('shows "99+" for 100 unread groups, marks all read, and says when all is caught up', async () => {
    const many = Array.from({ length: 100 }, (_, i) => note({ id: 'g' + i }));
    let listed = listOf(many);
    const server = stubServer({
      'GET /notifications': () => ({ body: listed }),
      'POST /notifications/read-all': () => {
        listed = listOf([]);
        return { body: { ok: true } };
      },
      'GET /conversations': { body: { conversations: [] } },
    });
    mount(many);
    fireEvent.click(screen.getByRole('button', { name: 'Notifications (99+)' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Mark all read' }));
    expect(await screen.findByText("You're all caught up.")).toBeTruthy();
    expect(server.requests.some((r) => r.path === '/notifications/read-all')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Close notifications' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
