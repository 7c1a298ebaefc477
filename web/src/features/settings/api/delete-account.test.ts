import { describe, expect, it } from 'vitest';
import { ApiError } from '../../../shared/api/api-client';
import { deleteAccount } from './delete-account';

describe('deleteAccount', () => {
  const answer = (status: number, body: Record<string, unknown>) => async () => {
    throw new ApiError(typeof body.error === 'string' ? body.error : 'http_' + status, status, body);
  };
  it.each<[string, (p: string, b: unknown) => Promise<unknown>, unknown]>([
    ['success', async () => undefined, { kind: 'ok' }],
    ['a wrong password', answer(403, { error: 'invalid_password' }), { kind: 'invalid_password' }],
    ['another 403', answer(403, { error: 'forbidden' }), { kind: 'failed' }],
    [
      'the last admin of a team, keeping only well-formed teams',
      answer(409, { error: 'admin_required', workspaces: [{ id: 'W1', name: 'Harbor', extra: 1 }, { id: 7, name: 'x' }, null, { id: 'W2' }] }),
      { kind: 'blocked', code: 'admin_required', workspaces: [{ id: 'W1', name: 'Harbor' }] },
    ],
    ['an active subscription', answer(409, { error: 'billing_active', workspaces: [{ id: 'W3', name: 'Dock' }] }), { kind: 'blocked', code: 'billing_active', workspaces: [{ id: 'W3', name: 'Dock' }] }],
    ['agents present, no list', answer(409, { error: 'agents_present' }), { kind: 'blocked', code: 'agents_present', workspaces: [] }],
    ['bots present', answer(409, { error: 'bots_present', workspaces: [] }), { kind: 'blocked', code: 'bots_present', workspaces: [] }],
    ['an unknown 409', answer(409, { error: 'name_in_use' }), { kind: 'failed' }],
    ['a server error', answer(500, {}), { kind: 'failed' }],
    ['no connection', async () => Promise.reject(new TypeError('Failed to fetch')), { kind: 'failed' }],
  ])('%s', async (_name, post, outcome) => {
    expect(await deleteAccount('secret-pw', post)).toEqual(outcome);
  });

  it('posts the password', async () => {
    const calls: unknown[] = [];
    await deleteAccount('secret-pw', async (p, b) => calls.push([p, b]));
    expect(calls).toEqual([['/account/delete', { password: 'secret-pw' }]]);
  });
});
