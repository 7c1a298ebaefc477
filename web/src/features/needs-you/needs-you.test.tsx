import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NeedsYouItem } from '../../../../protocol/src/approvals';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { NEEDS_YOU_POLL_MS, safeInAppPath, selectNeedsYou, useNeedsYou } from './api/needs-you-api';
import { itemActions, NeedsYouPage, type InboxDecider } from './components/needs-you-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const item = (id: string, kind: string, priority: string, extra: Partial<NeedsYouItem> = {}): NeedsYouItem =>
  ({
    id,
    kind,
    priority,
    title: 'Title ' + id,
    detail: 'Detail ' + id,
    createdAt: '2025-03-01T10:00:00.000Z',
    link: '/board?task=' + id,
    actions: ['open'],
    targetId: 't_' + id,
    ...extra,
  }) as NeedsYouItem;

function mount(node: ReactNode) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], ME);
  renderWithProviders(node, { client: qc });
  return qc;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('selectNeedsYou', () => {
  it.each([
    ['nothing', undefined, [], { total: 0, critical: 0, high: 0 }],
    ['no list', { items: null }, [], { total: 0, critical: 0, high: 0 }],
    [
      'known kinds in the server order, with counts',
      { items: [item('a', 'budget', 'critical'), item('b', 'approval', 'high'), item('c', 'task_review', 'normal'), item('d', 'stalled_goal', 'high')] },
      ['a', 'b', 'c', 'd'],
      { total: 4, critical: 1, high: 2 },
    ],
    [
      'unknown kinds dropped and not counted',
      { items: [item('x', 'digest', 'critical'), item('y', 'verification_failed', 'normal'), item('z', 'resume', 'high')] },
      ['y'],
      { total: 1, critical: 0, high: 0 },
    ],
  ])('%s', (_case, answer, ids, counts) => {
    const out = selectNeedsYou(answer as never);
    expect(out.items.map((i) => i.id)).toEqual(ids);
    expect(out.counts).toEqual(counts);
  });
});

describe('inbox actions and links', () => {
  it.each([
    ['an approval pointing at the approvals page offers only open', item('a', 'approval', 'high', { link: '/approvals', actions: ['open', 'approve', 'deny'] }), ['open']],
    ['an approval of its own offers its actions', item('a', 'approval', 'high', { link: '/approvals?request=ap_1', actions: ['open', 'approve', 'deny'] }), ['open', 'approve', 'deny']],
    ['a review offers open and preview in order', item('b', 'task_review', 'normal', { actions: ['preview', 'open'] }), ['preview', 'open']],
  ])('%s', (_case, it_, actions) => {
    expect(itemActions(it_)).toEqual(actions);
  });

  it.each([
    ['/board?task=1', '/board?task=1'],
    ['//evil.example/x', null],
    ['/\\evil.example', null],
    ['https://evil.example', null],
    ['javascript:alert(1)', null],
    ['/a\nb', null],
    [42, null],
  ])('the link %j is followed as %j', (link, path) => {
    expect(safeInAppPath(link)).toBe(path);
  });
});

describe('NeedsYouPage', () => {
  const approval = item('a', 'approval', 'critical', { link: '/approvals?request=ap_1', actions: ['open', 'approve', 'deny'], targetId: 'ap_1', detail: 'Asks about ap_abcdefghijklmnop' });
  const decider = (): InboxDecider & { decide: ReturnType<typeof vi.fn> } => ({ canDecide: true, decide: vi.fn(() => Promise.resolve()) });

  it('shows counts, tags, the cleaned detail and only the safe links', async () => {
    stubServer({
      'GET /needs-you': { body: { items: [approval, item('b', 'task_review', 'normal', { actions: ['open', 'preview'] }), item('c', 'budget', 'high', { link: '//elsewhere' }), item('d', 'digest', 'high')] } },
    });
    mount(<NeedsYouPage decider={decider()} />);
    expect(await screen.findByText('3 open')).toBeTruthy();
    expect(screen.getByText('1 critical')).toBeTruthy();
    const [first, second, third] = screen.getAllByRole('listitem');
    expect(within(first!).getByText('Asks about an approval')).toBeTruthy();
    expect(within(second!).getByText('task review')).toBeTruthy();
    expect(within(second!).getByRole('link', { name: 'Preview' }).getAttribute('href')).toBe('/board?task=b');
    expect(within(third!).queryByRole('link')).toBeNull();
    expect(screen.queryByText('Title d')).toBeNull();
  });

  it('asks for a note: cancelling sends nothing, a note goes with the decision', async () => {
    stubServer({ 'GET /needs-you': { body: { items: [approval] } } });
    const d = decider();
    const prompt = vi.fn<(q: string) => string | null>().mockReturnValueOnce(null).mockReturnValueOnce(' later ');
    mount(<NeedsYouPage decider={d} prompt={prompt} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Deny' }));
    expect(prompt).toHaveBeenCalledWith('Optional note for this decision:');
    expect(d.decide).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Deny' }));
    await waitFor(() => expect(d.decide).toHaveBeenCalledWith('ap_1', 'deny', ' later '));
  });

  it('runs one decision at a time and shows a failure as an alert', async () => {
    stubServer({ 'GET /needs-you': { body: { items: [approval] } } });
    let fail!: (e: Error) => void;
    const d: InboxDecider = { canDecide: true, decide: vi.fn(() => new Promise<void>((_r, reject) => (fail = reject))) };
    mount(<NeedsYouPage decider={d} prompt={() => ''} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Approve' }));
    expect((screen.getByRole('button', { name: 'Deny' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Deny' }));
    expect(d.decide).toHaveBeenCalledTimes(1);
    await act(async () => fail(new Error('unauthorized')));
    expect((await screen.findByRole('alert')).textContent).toContain("You don't have permission to do that.");
    expect(screen.getByText('Title a')).toBeTruthy();
  });

  it('offers no decisions to viewers who may not decide', async () => {
    stubServer({ 'GET /needs-you': { body: { items: [approval] } } });
    mount(<NeedsYouPage decider={{ canDecide: false, decide: vi.fn() }} />);
    await screen.findByText('Title a');
    expect(screen.queryByRole('button', { name: /Approve|Deny/ })).toBeNull();
    expect(screen.getByRole('link', { name: 'Open' })).toBeTruthy();
  });

  it('says when the inbox is empty, and when it could not load', async () => {
    let fail = true;
    stubServer({ 'GET /needs-you': () => (fail ? { status: 500, body: {} } : { body: { items: [] } }) });
    mount(<NeedsYouPage />);
    expect(await screen.findByText('Could not load the inbox.')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText(/You are all caught up\./)).toBeTruthy();
  });
});

describe('the inbox poll', () => {
  it('asks the server again every 5 s while it is used, and not once unused', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const { requests } = stubServer({ 'GET /needs-you': { body: { items: [] } } });
    function Count() {
      return <span>{useNeedsYou().data?.counts.total ?? '…'}</span>;
    }
    mount(<Count />);
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    await act(() => vi.advanceTimersByTimeAsync(NEEDS_YOU_POLL_MS));
    expect(requests).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(NEEDS_YOU_POLL_MS));
    expect(requests).toHaveLength(3);
    cleanup();
    await act(() => vi.advanceTimersByTimeAsync(3 * NEEDS_YOU_POLL_MS));
    expect(requests).toHaveLength(3);
  });
});
