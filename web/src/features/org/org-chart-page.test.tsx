import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MeAnswer } from '../../../../protocol/src/api';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { OrgChartPage } from './components/org-chart-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const NODES = [
  { memberId: 'M1', name: 'Ada', handle: 'ada', avatarColor: '#111', kind: 'user', status: 'active', title: '', reportsTo: null },
  { memberId: 'M2', name: 'Bea', handle: 'bea', avatarColor: '#222', kind: 'user', status: 'active', title: '', reportsTo: 'M1' },
  { memberId: 'M3', name: 'Cy', handle: 'cy', avatarColor: '#333', kind: 'user', status: 'active', title: '', reportsTo: 'M2' },
  { memberId: 'M4', name: 'Rover', handle: 'rover', avatarColor: '#444', kind: 'agent', status: 'idle', title: '', reportsTo: null },
];
const asRole = (role: string) => ({ ...ME, workspaces: [{ ...ME.workspaces[0], role }] });

function Where() {
  const loc = useLocation();
  return <span aria-label="location">{loc.pathname + loc.search}</span>;
}

function show(path: string, me: unknown) {
  const qc = testQueryClient();
  qc.setQueryData(['me'], me as MeAnswer);
  renderWithProviders(
    <>
      <Routes>
        <Route path="/org" element={<OrgChartPage />} />
      </Routes>
      <Where />
    </>,
    { client: qc, path },
  );
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the org chart opened with ?reportsTo=', () => {
  it.each([
    ['an admin, for a member of the chart: the dialog opens and the parameter goes', asRole('admin'), 'M2', 'Add report for Bea', '/org'],
    ['an admin, for an unknown member: no dialog, the parameter goes', asRole('admin'), 'M9', null, '/org'],
    ['a member who is not an admin: the chart only, the parameter stays', asRole('member'), 'M2', null, '/org?reportsTo=M2'],
    ['a spectating admin: the chart only, the parameter stays', { ...asRole('admin'), spectator: true }, 'M2', null, '/org?reportsTo=M2'],
  ])('%s', async (_case, me, reportsTo, dialog, after) => {
    stubServer({ 'GET /org': { body: { nodes: NODES } } });
    show('/org?reportsTo=' + reportsTo, me);
    await screen.findByText('Rover');
    await waitFor(() => expect(screen.getByLabelText('location').textContent).toBe(after));
    if (dialog) expect(await screen.findByRole('dialog', { name: dialog })).toBeTruthy();
    else expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('assigns a report from that dialog, never offering the manager or its chain upward', async () => {
    let nodes = NODES;
    const server = stubServer({
      'GET /org': () => ({ body: { nodes } }),
      'POST /org/assign': () => {
        nodes = nodes.map((n) => (n.memberId === 'M4' ? { ...n, reportsTo: 'M2' } : n));
        return { body: {} };
      },
    });
    show('/org?reportsTo=M2', asRole('admin'));
    const dialog = await screen.findByRole('dialog', { name: 'Add report for Bea' });
    const choices = within(dialog).getAllByRole('option').map((o) => o.textContent);
    // Bea herself, Ada above her and Cy who already reports to her are left out.
    expect(choices).toEqual(['Choose a team member', 'Rover (@rover)']);
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Team member' }), { target: { value: 'M4' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Assign' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(server.requests.find((r) => r.method === 'POST')!.body).toEqual({ memberId: 'M4', reportsTo: 'M2' });
    await waitFor(() => expect(server.requests.filter((r) => r.path === '/org')).toHaveLength(2));
  });
});

describe('a large chart', () => {
  it('draws every member in its place under its manager, from the top of the tree down', async () => {
    // 300 members, eight reports to each manager: Person 0 at the top.
    const nodes = Array.from({ length: 300 }, (_, i) => ({
      memberId: `P${i}`,
      name: `Person ${String(i).padStart(3, '0')}`,
      handle: `p${i}`,
      avatarColor: '#111',
      kind: 'user',
      status: 'active',
      title: '',
      reportsTo: i === 0 ? null : `P${Math.floor((i - 1) / 8)}`,
    }));
    stubServer({ 'GET /org': { body: { nodes } } });
    show('/org', asRole('admin'));
    await screen.findByRole('button', { name: /Person 000/ });
    await waitFor(() => expect(screen.getAllByRole('button', { name: /^Person \d{3}/ })).toHaveLength(300));
    // The last member hangs under its manager (P37), whose own list ends with the "Add report" card.
    const manager = screen.getByRole('button', { name: /^Person 037/ }).closest('li')!;
    const people = within(manager).getAllByRole('button', { name: /^Person/ }).map((b) => b.textContent);
    expect(people.map((text) => /Person \d{3}/.exec(text!)?.[0])).toEqual(['Person 037', 'Person 297', 'Person 298', 'Person 299']);
    expect(within(manager).getAllByRole('button').at(-1)!.textContent).toBe('+ Add report');
  });
});
