import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Approval, NeedsYouItem } from '../../../../protocol/src/approvals';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { resetLanguageStateForTesting, setLanguagePreference } from '../../shared/i18n/language-state';
import type { BusEvent } from '../../shared/realtime/bus-event';
import { useApprovals } from './api/approvals-api';
import { ApprovalsPage } from './components/approvals-page';
import { NeedsYouScreen } from './components/needs-you-screen';
import { refusal, SECRET_SCOPE_PATTERN } from './model/decisions';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const request = (id: string, scope: string, action: string, extra: Partial<Approval> = {}): Approval => ({
  id,
  agentId: 'A1',
  scope,
  action,
  payloadJson: null,
  createdAt: '2025-03-01T10:00:00.000Z',
  expiresAt: null,
  ...extra,
});
const DOCS = request('ap_docs', 'docs', 'Update the onboarding guide', { payloadJson: { pages: 3 } });
const NOTES = request('ap_notes', 'release-notes', 'Publish the notes');
const KEY = request('ap_key', 'github', 'Store the API key for the deploy');
const AGENTS = { agents: [{ id: 'A1', memberId: 'M9', name: 'Quill', handle: 'quill', avatarColor: '#555', status: 'idle', title: null, linked: true }] };
const GUEST = { ...ME, workspaces: [{ ...ME.workspaces[0], role: 'guest' }] };

function mount(node: ReactNode, me: unknown = ME) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], me);
  renderWithProviders(node, { client: qc });
  return qc;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
  resetLanguageStateForTesting();
});

describe('the credential rule', () => {
  it.each([
    ['github', 'Store the API key for the deploy', true],
    ['vault', 'Access-Key rotation', true],
    ['ml', 'tokenizer tuning', true],
    ['db', 'Reset the PASSWORD of the staging user', true],
    ['secrets', 'List them', true],
    ['ssh', 'Add a passphrase', true],
    ['auth', 'Refresh the credential cache', true],
    ['api', 'Rotate the apikey', true],
    ['calendar', 'Move the retro to Thursday', false],
    ['docs', 'Fix the broken links in the API guide', false],
    ['keys', 'Tidy the keyboard shortcuts page', false],
  ])('%s · %s matches: %s', (scope, action, secret) => {
    expect(SECRET_SCOPE_PATTERN.test(`${scope} ${action}`)).toBe(secret);
  });

  it.each([
    ['a viewer who may not decide', false, false, KEY, 'deny', 'not_decider'],
    ['while another decision runs', true, true, DOCS, 'approve', 'busy'],
    ['a request no longer listed', true, false, undefined, 'deny', 'gone'],
    ['approving a credential request', true, false, KEY, 'approve', 'secret'],
    ['denying a credential request', true, false, KEY, 'deny', null],
    ['approving an ordinary request', true, false, DOCS, 'approve', null],
  ] as const)('%s', (_case, decider, busy, req, decision, why) => {
    expect(refusal(decider, busy, req, decision)).toBe(why);
  });
});

describe('ApprovalsPage', () => {
  it('approves with the trimmed note and denies without a blank one, refreshing the list and the inbox', async () => {
    let pending = [DOCS, NOTES];
    const { requests } = stubServer({
      'GET /approvals': () => ({ body: { approvals: pending } }),
      'GET /agents': { body: AGENTS },
      'GET /needs-you': { body: { items: [] } },
      'POST /approvals/ap_docs': () => {
        pending = pending.filter((a) => a.id !== 'ap_docs');
        return { body: {} };
      },
      'POST /approvals/ap_notes': { body: {} },
    });
    const qc = mount(<ApprovalsPage />);
    const inbox = vi.fn();
    qc.getQueryCache().subscribe((e) => e.type === 'updated' && e.query.queryKey[0] === 'needs-you' && inbox(e.action.type));
    qc.setQueryData(['needs-you'], { items: [] });

    await screen.findByText('2 pending');
    const docs = screen.getAllByRole('listitem')[0]!;
    expect((await within(docs).findByRole('link', { name: 'Quill' })).getAttribute('href')).toBe('/agents/A1');
    fireEvent.change(within(docs).getByRole('textbox', { name: 'Decision note' }), { target: { value: '  ship it  ' } });
    fireEvent.click(within(docs).getByRole('button', { name: 'Approve' }));
    await screen.findByText('1 pending');
    expect(requests.find((r) => r.method === 'POST')).toEqual({ method: 'POST', path: '/approvals/ap_docs', body: { decision: 'approve', note: 'ship it' } });
    expect(inbox).toHaveBeenCalled();

    const notes = screen.getAllByRole('listitem')[0]!;
    fireEvent.change(within(notes).getByRole('textbox', { name: 'Decision note' }), { target: { value: '   ' } });
    fireEvent.click(within(notes).getByRole('button', { name: 'Deny' }));
    await waitFor(() => expect(requests.filter((r) => r.method === 'POST')).toHaveLength(2));
    expect(requests.filter((r) => r.method === 'POST')[1]!.body).toEqual({ decision: 'deny' });
  });

  it('runs one decision at a time: every decision control waits while one is sent', async () => {
    let release!: () => void;
    const { requests } = stubServer({
      'GET /approvals': { body: { approvals: [DOCS, NOTES] } },
      'GET /agents': { body: AGENTS },
      'POST /approvals/ap_docs': () => new Promise((resolve) => (release = () => resolve({ body: {} }))),
    });
    mount(<ApprovalsPage />);
    await screen.findByText('2 pending');
    const [first, second] = screen.getAllByRole('listitem');
    fireEvent.click(within(first!).getByRole('button', { name: 'Approve' }));
    fireEvent.click(within(first!).getByRole('button', { name: 'Deny' }));
    fireEvent.click(within(second!).getByRole('button', { name: 'Approve' }));
    // Every decision control waits; the header's lesson button is no decision.
    const decisions = screen.getAllByRole('button').filter((b) => b.textContent !== 'Learn');
    expect(decisions.length).toBeGreaterThan(2);
    for (const button of decisions) expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(requests.filter((r) => r.method === 'POST').map((r) => r.path)).toEqual(['/approvals/ap_docs']);
    await act(async () => release());
    await waitFor(() => expect((within(second!).getByRole('button', { name: 'Approve' }) as HTMLButtonElement).disabled).toBe(false));
  });

  it('offers only Deny for a credential request, with the notice and the way to bot workspaces', async () => {
    stubServer({ 'GET /approvals': { body: { approvals: [KEY] } }, 'GET /agents': { body: AGENTS } });
    mount(<ApprovalsPage />);
    const item = (await screen.findAllByRole('listitem'))[0]!;
    expect(within(item).queryByRole('button', { name: 'Approve' })).toBeNull();
    expect((within(item).getByRole('button', { name: 'Deny' }) as HTMLButtonElement).disabled).toBe(false);
    expect(within(item).getByRole('note').textContent).toContain('This page does not pass credentials to a bot.');
    expect(within(item).getByRole('link', { name: 'Open bot workspaces' }).getAttribute('href')).toBe('/workspaces');
  });

  it('keeps the note and shows the error when a decision fails', async () => {
    stubServer({
      'GET /approvals': { body: { approvals: [DOCS] } },
      'GET /agents': { body: AGENTS },
      'POST /approvals/ap_docs': { status: 403, body: { error: 'guest_read_only' } },
    });
    mount(<ApprovalsPage />);
    const note = await screen.findByRole('textbox', { name: 'Decision note' });
    fireEvent.change(note, { target: { value: 'please' } });
    fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
    expect((await screen.findByRole('alert')).textContent).toContain("Guests can read and chat, but can't change that.");
    expect((note as HTMLTextAreaElement).value).toBe('please');
    expect(screen.getByText('1 pending')).toBeTruthy();
  });

  it.each([
    ['approval_decided', 409, 'Someone already decided this request.', 'en'],
    ['approval_expired', 409, 'This request expired before it was decided.', 'en'],
    ['secret_scope_deny_only', 403, 'Requests that touch credentials can only be denied here.', 'en'],
    ['approval_expired', 409, '이 요청은 결정되기 전에 만료되었습니다.', 'ko'],
    ['something_new', 409, 'Something went wrong. Try again.', 'en'],
  ] as const)('a refusal %s (%s) reads as its own sentence in %s', async (code, status, sentence, lang) => {
    if (lang === 'ko') setLanguagePreference('ko');
    stubServer({
      'GET /approvals': { body: { approvals: [DOCS] } },
      'GET /agents': { body: AGENTS },
      'POST /approvals/ap_docs': { status, body: { error: code } },
    });
    mount(<ApprovalsPage />);
    const item = (await screen.findAllByRole('listitem'))[0]!;
    fireEvent.click(within(item).getAllByRole('button')[0]!);
    expect((await screen.findByRole('alert')).textContent).toContain(sentence);
  });

  it('shows the inbox a decision refused by the server in its own sentence', async () => {
    stubServer({
      'GET /needs-you': {
        body: {
          items: [{ id: 'n1', kind: 'approval', priority: 'high', title: 'Approve docs', detail: '', createdAt: '2025-03-01T10:00:00.000Z', link: '/approvals?request=ap_docs', actions: ['approve', 'deny'], targetId: 'ap_docs' }],
        },
      },
      'GET /approvals': { body: { approvals: [DOCS] } },
      'POST /approvals/ap_docs': { status: 409, body: { error: 'approval_decided' } },
    });
    vi.stubGlobal('prompt', vi.fn(() => ''));
    mount(<NeedsYouScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'Deny' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Someone already decided this request.');
  });

  it.each([
    ['a guest', GUEST],
    ['a spectator', { ...ME, spectator: true }],
  ])('shows %s the list without notes or decisions', async (_who, me) => {
    stubServer({ 'GET /approvals': { body: { approvals: [DOCS] } }, 'GET /agents': { body: AGENTS } });
    mount(<ApprovalsPage />, me);
    await screen.findByText('Update the onboarding guide');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.queryByRole('button', { name: /Approve|Deny/ })).toBeNull();
  });

  it('shows request details to members but not to spectators', async () => {
    stubServer({ 'GET /approvals': { body: { approvals: [DOCS] } }, 'GET /agents': { body: AGENTS } });
    mount(<ApprovalsPage />);
    expect(await screen.findByText('Request details')).toBeTruthy();
    expect(screen.getByText(/"pages": 3/)).toBeTruthy();
    cleanup();
    mount(<ApprovalsPage />, { ...ME, spectator: true });
    await screen.findByText('Update the onboarding guide');
    expect(screen.queryByText('Request details')).toBeNull();
  });

  it('speaks Korean under the Korean UI, and retries a failed load', async () => {
    setLanguagePreference('ko');
    let fail = true;
    stubServer({
      'GET /approvals': () => (fail ? { status: 500, body: { error: 'server_error' } } : { body: { approvals: [] } }),
      'GET /agents': { body: AGENTS },
    });
    mount(<ApprovalsPage />);
    expect(await screen.findByRole('heading', { name: '승인' })).toBeTruthy();
    expect(await screen.findByText('승인 요청을 불러오지 못했습니다.')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(await screen.findByText('검토할 항목이 없습니다. 학습에서 승인 예제를 해 보세요.')).toBeTruthy();
  });
});

describe('live approvals', () => {
  it('refetches the pending list on the approval events only', async () => {
    let calls = 0;
    stubServer({ 'GET /approvals': () => ({ body: { approvals: [request(`ap_${++calls}`, 'docs', 'x')] } }) });
    const listeners: ((e: BusEvent) => void)[] = [];
    const source = { on: (l: (e: BusEvent) => void) => (listeners.push(l), () => undefined) };
    function Probe() {
      const ids = useApprovals(source).data?.approvals.map((a) => a.id) ?? [];
      return <span>{ids.join(',') || 'none'}</span>;
    }
    mount(<Probe />);
    await screen.findByText('ap_1');
    act(() => listeners.forEach((l) => l({ type: 'message.new' })));
    act(() => listeners.forEach((l) => l({ type: 'approval.decided', approvalId: 'ap_1' })));
    await screen.findByText('ap_2');
    act(() => listeners.forEach((l) => l({ type: 'approval.new' })));
    await screen.findByText('ap_3');
  });
});

describe('deciding from the inbox', () => {
  const item = (targetId: string, extra: Partial<NeedsYouItem> = {}): NeedsYouItem => ({
    id: 'n_' + targetId,
    kind: 'approval',
    priority: 'high',
    title: 'Approve: ' + targetId,
    detail: 'detail',
    createdAt: '2025-03-01T10:00:00.000Z',
    link: `/approvals?request=${targetId}`,
    actions: ['open', 'approve', 'deny'],
    targetId,
    ...extra,
  });

  it('never approves a credential request, even when the server offers approve', async () => {
    const { requests } = stubServer({
      'GET /needs-you': { body: { items: [item('ap_key')] } },
      'GET /approvals': { body: { approvals: [KEY] } },
    });
    vi.stubGlobal('prompt', vi.fn(() => 'fine'));
    mount(<NeedsYouScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'Approve' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Requests that touch credentials can only be denied here.');
    expect(requests.some((r) => r.method === 'POST')).toBe(false);
  });

  it('sends an approval with the note, then refreshes the inbox and the list', async () => {
    const { requests } = stubServer({
      'GET /needs-you': { body: { items: [item('ap_docs')] } },
      'GET /approvals': { body: { approvals: [DOCS] } },
      'POST /approvals/ap_docs': { body: {} },
    });
    vi.stubGlobal('prompt', vi.fn(() => ' go '));
    mount(<NeedsYouScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'Approve' }));
    await waitFor(() => expect(requests.filter((r) => r.method === 'POST')).toEqual([{ method: 'POST', path: '/approvals/ap_docs', body: { decision: 'approve', note: 'go' } }]));
    await waitFor(() => expect(requests.filter((r) => r.path === '/needs-you')).toHaveLength(2));
  });
});
