import type * as Crypto from 'node:crypto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { call, testApp, world } from './helper.js';

// Every password check goes through scrypt; counting its calls shows the work a failed sign-in spends.
const scryptCalls = vi.hoisted(() => [] as { N?: number; r?: number; p?: number }[]);
vi.mock('node:crypto', async (importOriginal) => {
  const real = await importOriginal<typeof Crypto>();
  const scrypt = (...args: unknown[]) => {
    scryptCalls.push((args[3] ?? {}) as { N?: number });
    return (real.scrypt as (...a: unknown[]) => void)(...args);
  };
  return { ...real, default: { ...real, scrypt }, scrypt };
});

beforeEach(() => {
  scryptCalls.length = 0;
});

describe('a failed sign-in', () => {
  it('spends the same password work on an unknown address as on a wrong password', async () => {
    const app = await testApp();
    await world(app);
    const attempt = async (email: string) => {
      scryptCalls.length = 0;
      const res = await call(app, null, 'POST', '/api/auth/login', { email, password: 'wrong guess', session: 'token' });
      expect(res.json()).toEqual({ error: 'invalid_credentials' });
      return [...scryptCalls];
    };
    const known = await attempt('ada@example.test');
    const unknown = await attempt('nobody@example.test');
    expect(known).toHaveLength(1);
    expect(unknown).toEqual(known);
  });

  it('spends it on the device approval page too', async () => {
    const app = await testApp();
    await world(app);
    const approve = async (email: string) => {
      const start = (await call(app, null, 'POST', '/api/auth/device/start', {})).json() as { userCode: string };
      scryptCalls.length = 0;
      const form = new URLSearchParams({ code: start.userCode, email, password: 'wrong guess', action: 'approve' });
      const res = await app.inject({ method: 'POST', url: '/activate', headers: { 'content-type': 'application/x-www-form-urlencoded' }, payload: form.toString() });
      expect(res.statusCode).toBe(400);
      return [...scryptCalls];
    };
    const known = await approve('ada@example.test');
    expect(known).toHaveLength(1);
    expect(await approve('nobody@example.test')).toEqual(known);
  });
});
