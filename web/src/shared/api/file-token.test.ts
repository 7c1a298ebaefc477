import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FileTokenManager } from './file-token';
import { withFileToken } from './media-url';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

function manager(answers: (() => Promise<unknown>)[]) {
  const calls: number[] = [];
  const fetchToken = vi.fn(() => {
    calls.push(Date.now());
    const next = answers.shift() ?? (() => Promise.reject(new Error('no more answers')));
    return next() as Promise<{ token?: unknown; expiresInSec?: unknown }>;
  });
  return { m: new FileTokenManager(fetchToken), calls, fetchToken };
}

const ok = (token: string, expiresInSec: unknown) => () => Promise.resolve({ token, expiresInSec });
const fail = () => Promise.reject(new Error('http_500'));

describe('FileTokenManager', () => {
  it.each([
    [300, 240_000],
    [100, 50_000],
    [120, 60_000],
  ])('a %s s token is refreshed after %s ms', async (seconds, refreshMs) => {
    const { m, calls } = manager([ok('a', seconds), ok('b', seconds)]);
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(m.current()).toBe('a');
    await vi.advanceTimersByTimeAsync(refreshMs - 1);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
    expect(m.current()).toBe('b');
  });

  it('whenSettled waits for the first answer, answers at once after it and when not running', async () => {
    const { m } = manager([ok('a', 300)]);
    await expect(m.whenSettled()).resolves.toBeUndefined();
    m.start();
    let settled = false;
    void m.whenSettled().then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
    await expect(m.whenSettled()).resolves.toBeUndefined();
  });

  it('whenSettled lets go when stopped before any answer', async () => {
    const { m } = manager([() => new Promise(() => undefined)]);
    m.start();
    const waiting = m.whenSettled();
    m.stop();
    await expect(waiting).resolves.toBeUndefined();
  });

  it.each([
    ['expiresInSec 0', ok('a', 0)],
    ['a missing token', () => Promise.resolve({ expiresInSec: 300 })],
    ['an empty token', ok('', 300)],
    ['a non-finite lifetime', ok('a', Infinity)],
    ['a text lifetime', ok('a', '300')],
    ['a null answer', () => Promise.resolve(null)],
    ['a failed request', fail],
  ])('%s counts as a failure and settles', async (_name, answer) => {
    const { m } = manager([answer]);
    const told = vi.fn();
    m.subscribe(told);
    m.start();
    expect(m.settled()).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(m.settled()).toBe(true);
    expect(m.current()).toBeNull();
    expect(told).toHaveBeenCalledTimes(1);
  });

  it('retries after 10, 20 and 40 s, then every 60 s, and keeps the old token until it expires', async () => {
    const { m, calls } = manager([ok('a', 300), fail, fail, fail, fail, fail]);
    m.start();
    await vi.advanceTimersByTimeAsync(240_000); // refresh
    const start = calls[1]!;
    await vi.advanceTimersByTimeAsync(10_000 + 20_000 + 40_000 + 60_000);
    expect(calls.slice(1).map((t) => t - start)).toEqual([0, 10_000, 30_000, 70_000, 130_000]);
    expect(m.current()).toBeNull(); // the 300 s token expired at 300 s
  });

  it('keeps the token while it is valid after a failed refresh', async () => {
    const { m } = manager([ok('a', 300), fail]);
    m.start();
    await vi.advanceTimersByTimeAsync(240_000);
    expect(m.current()).toBe('a');
    await vi.advanceTimersByTimeAsync(59_999);
    expect(m.current()).toBe('a');
    await vi.advanceTimersByTimeAsync(1);
    expect(m.current()).toBeNull();
  });

  it('stop forgets everything and voids a late answer; start while running does nothing', async () => {
    let resolve!: (v: unknown) => void;
    const { m, fetchToken } = manager([() => new Promise((r) => (resolve = r)), ok('fresh', 300)]);
    m.start();
    m.start();
    expect(fetchToken).toHaveBeenCalledTimes(1);
    m.stop();
    resolve({ token: 'late', expiresInSec: 300 });
    await vi.advanceTimersByTimeAsync(0);
    expect(m.current()).toBeNull();
    expect(m.settled()).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    m.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(m.current()).toBe('fresh');
    m.stop();
    expect(m.settled()).toBe(false);
  });
});

describe('withFileToken', () => {
  const absolute = (a: string) => 'https://srv' + a;
  it.each([
    ['', 'token', 't', ''],
    ['/api/files/f1', 'token', 't', 'https://srv/api/files/f1?ft=t'],
    ['/api/files/f1?size=s', 'token', 'a b&c', 'https://srv/api/files/f1?size=s&ft=a%20b%26c'],
    ['/api/files/f1', 'token', null, 'https://srv/api/files/f1'],
    ['/api/files/f1', 'cookie', 't', 'https://srv/api/files/f1'],
  ] as const)('%s (%s, %s)', (address, mode, token, out) => {
    expect(withFileToken(address, { mode, token, absolute })).toBe(out);
  });
});
