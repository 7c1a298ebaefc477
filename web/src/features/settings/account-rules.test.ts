import { describe, expect, it } from 'vitest';
import { ApiError } from '../../shared/api/api-client';
import { AVATAR_MAX_BYTES, deleteAccount, detectImageType, photoAcceptable } from './account-rules';

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
const PNG = [137, 80, 78, 71, 13, 10, 26, 10];
const JPEG = [255, 216, 255, 224];

describe('detectImageType', () => {
  it.each<[string, Uint8Array, ReturnType<typeof detectImageType>]>([
    ['PNG', bytes(PNG, [0, 0, 0, 13]), 'png'],
    ['JPEG', bytes(JPEG), 'jpeg'],
    ['GIF87a', bytes('GIF87a'), 'gif'],
    ['GIF89a', bytes('GIF89a', [1, 0]), 'gif'],
    ['WebP', bytes('RIFF', [0, 0, 0, 0], 'WEBP'), 'webp'],
    ['RIFF that is not WebP', bytes('RIFF', [0, 0, 0, 0], 'WAVE'), null],
    ['a PNG signature cut short', bytes(PNG.slice(0, 7)), null],
    ['GIF88a', bytes('GIF88a'), null],
    ['plain text', bytes('hello, world'), null],
    ['nothing', new Uint8Array(0), null],
  ])('%s', (_name, head, type) => {
    expect(detectImageType(head)).toBe(type);
  });
});

describe('photoAcceptable', () => {
  const file = (head: number[], size: number, name: string) => {
    const body = new Uint8Array(size);
    body.set(head.slice(0, size));
    return new File([body], name);
  };
  it.each<[string, File, boolean]>([
    ['a PNG of exactly 2 MiB', file(PNG, AVATAR_MAX_BYTES, 'me.png'), true],
    ['a PNG one byte over', file(PNG, AVATAR_MAX_BYTES + 1, 'me.png'), false],
    ['an empty file', file([], 0, 'me.png'), false],
    ['JPEG bytes in a file named .png', file(JPEG, 2048, 'me.png'), true],
    ['a text file named .png', file([...'not a picture'].map((c) => c.charCodeAt(0)), 13, 'me.png'), false],
  ])('%s', async (_name, f, ok) => {
    expect(await photoAcceptable(f)).toBe(ok);
  });
});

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
