import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { ApprovalsPage } from './components/approvals-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it('the approvals header opens the approvals lesson with its practice request', async () => {
  stubServer({ 'GET /approvals': { body: { approvals: [] } }, 'GET /agents': { body: { agents: [] } } });
  const qc = testQueryClient();
  qc.setQueryData(['me'], ME);
  renderWithProviders(<ApprovalsPage />, { client: qc });
  const header = (await screen.findByRole('heading', { level: 1 })).closest('header')!;
  const learn = within(header).getByRole('button', { name: 'Learn' });
  fireEvent.click(learn);
  const dialog = await screen.findByRole('dialog', { name: 'Review a bot’s request' });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
  fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
  expect(within(dialog).getByRole('button', { name: 'Approve example' })).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Got it' }));
  await waitFor(() => expect(document.activeElement).toBe(learn));
});
