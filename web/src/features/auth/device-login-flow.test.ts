import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DevicePollAnswer, DeviceStartAnswer } from '../../../../protocol/src/api';
import { abortableTimer, pollDeviceLogin, WakeableSleep, type DeviceLoginOps } from './device-login-flow';

const START: DeviceStartAnswer = { deviceCode: 'dev', userCode: 'ABCD-EFGH', verifyUrl: 'http://127.0.0.1:1/activate?code=ABCD-EFGH', expiresInSec: 60, intervalSec: 2 };

/** A fake clock whose sleeps advance it; polls answer from a script of answers or failures. */
function scripted(script: (DevicePollAnswer | Error)[], start: Partial<DeviceStartAnswer> | (() => Promise<DeviceStartAnswer>) = {}) {
  let now = 0;
  const sleeps: number[] = [];
  const polls: [string, string | null][] = [];
  const ops: DeviceLoginOps = {
    start: typeof start === 'function' ? start : async () => ({ ...START, ...start }) as DeviceStartAnswer,
    poll: async (code, proof) => {
      polls.push([code, proof]);
      const next = script.shift() ?? { status: 'pending' };
      if (next instanceof Error) throw next;
      return next;
    },
    sleep: async (ms) => {
      sleeps.push(ms);
      now += ms;
    },
    now: () => now,
  };
  return { ops, sleeps, polls };
}

afterEach(() => vi.useRealTimers());

const pending: DevicePollAnswer = { status: 'pending' };
const signal = () => new AbortController().signal;

describe('pollDeviceLogin', () => {
  it('polls at the interval until approved, telling the code first', async () => {
    const { ops, sleeps, polls } = scripted([pending, { status: 'approved', sessionToken: 't', workspaceId: 'W' }]);
    const onCode = vi.fn();
    const result = await pollDeviceLogin(ops, { signal: signal(), onCode });
    expect(result).toEqual({ kind: 'approved', reply: { status: 'approved', sessionToken: 't', workspaceId: 'W' } });
    expect(onCode).toHaveBeenCalledWith('ABCD-EFGH', START.verifyUrl, 60_000);
    expect(sleeps).toEqual([2000, 2000]);
    expect(polls).toEqual([
      ['dev', null],
      ['dev', null],
    ]);
  });

  it.each<[string, Partial<DeviceStartAnswer>, number]>([
    ['an interval of 0 polls every second', { intervalSec: 0 }, 1000],
    ['a missing interval takes the default instead of polling without pause', { intervalSec: undefined as unknown as number }, 5000],
    ['a non-number interval takes the default', { intervalSec: 'soon' as unknown as number }, 5000],
  ])('%s', async (_name, start, ms) => {
    const { ops, sleeps } = scripted([{ status: 'denied' }], start);
    await pollDeviceLogin(ops, { signal: signal() });
    expect(sleeps).toEqual([ms]);
  });

  it('a missing lifetime still ends the attempt', async () => {
    const { ops, sleeps } = scripted([], { expiresInSec: undefined as unknown as number, intervalSec: 60 });
    expect(await pollDeviceLogin(ops, { signal: signal() })).toEqual({ kind: 'expired' });
    expect(sleeps).toHaveLength(10);
  });

  it('slows down by 5 s for each rate limit, for the rest of the attempt', async () => {
    const { ops, sleeps } = scripted([new Error('rate_limited'), new Error('rate_limited'), pending, { status: 'denied' }], { intervalSec: 1 });
    expect(await pollDeviceLogin(ops, { signal: signal() })).toEqual({ kind: 'denied' });
    expect(sleeps).toEqual([1000, 6000, 11000, 11000]);
  });

  it('ends after five billing failures in a row; a good answer in between resets the count', async () => {
    const billing = () => new Error('billing_unavailable');
    const five = scripted([billing(), billing(), billing(), billing(), billing()]);
    expect(await pollDeviceLogin(five.ops, { signal: signal() })).toEqual({ kind: 'error', code: 'billing_unavailable' });
    const reset = scripted([billing(), billing(), billing(), billing(), pending, billing(), billing(), billing(), billing(), { status: 'denied' }]);
    expect(await pollDeviceLogin(reset.ops, { signal: signal() })).toEqual({ kind: 'denied' });
  });

  it.each<[DevicePollAnswer | Error, unknown]>([
    [{ status: 'expired' }, { kind: 'expired' }],
    [{ status: 'not_found' }, { kind: 'expired' }],
    [{ status: 'denied' }, { kind: 'denied' }],
    [new Error('server_error'), { kind: 'error', code: 'server_error' }],
  ])('an answer of %j ends with %j', async (answer, result) => {
    expect(await pollDeviceLogin(scripted([answer]).ops, { signal: signal() })).toEqual(result);
  });

  it('expires at the deadline, checked before each sleep', async () => {
    const { ops, polls } = scripted([], { expiresInSec: 5, intervalSec: 2 });
    expect(await pollDeviceLogin(ops, { signal: signal() })).toEqual({ kind: 'expired' });
    expect(polls).toHaveLength(3);
  });

  it('a failed start is an error, or cancelled when aborted meanwhile', async () => {
    const failing = scripted([], () => Promise.reject(new Error('http_500')));
    expect(await pollDeviceLogin(failing.ops, { signal: signal() })).toEqual({ kind: 'error', code: 'http_500' });
    const ctl = new AbortController();
    const aborted = scripted([], () => {
      ctl.abort();
      return Promise.reject(new Error('aborted'));
    });
    expect(await pollDeviceLogin(aborted.ops, { signal: ctl.signal })).toEqual({ kind: 'cancelled' });
    expect(await pollDeviceLogin(scripted([]).ops, { signal: ctl.signal })).toEqual({ kind: 'cancelled' });
  });

  it('carries the offered proof on every later poll, and a proof wakes the sleep at once', async () => {
    vi.useFakeTimers();
    const wake = new WakeableSleep();
    const polls: (string | null)[] = [];
    const answers: DevicePollAnswer[] = [pending, pending, { status: 'approved' }];
    const run = pollDeviceLogin(
      {
        start: async () => ({ ...START, intervalSec: 30 }),
        poll: async (_c, proof) => {
          polls.push(proof);
          return answers.shift()!;
        },
        sleep: wake.sleep,
        now: () => Date.now(),
      },
      { signal: signal(), getProof: () => wake.take() },
    );
    await vi.advanceTimersByTimeAsync(30_000);
    expect(polls).toEqual([null]);
    wake.offer('the-proof');
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toEqual([null, 'the-proof']);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await run).toMatchObject({ kind: 'approved' });
    expect(polls).toEqual([null, 'the-proof', 'the-proof']);
  });
});

describe('the sleeps', () => {
  it('an abortable timer rejects with an abort error and clears itself', async () => {
    vi.useFakeTimers();
    const ctl = new AbortController();
    const done = vi.fn();
    const timer = abortableTimer(1000, ctl.signal).then(done, (e: DOMException) => e.name);
    ctl.abort();
    expect(await timer).toBe('AbortError');
    expect(vi.getTimerCount()).toBe(0);
    await expect(abortableTimer(10, ctl.signal)).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('a wakeable sleep resolves at once while a new proof waits, and rejects when aborted', async () => {
    vi.useFakeTimers();
    const wake = new WakeableSleep();
    wake.offer('p');
    await expect(wake.sleep(60_000, signal())).resolves.toBeUndefined();
    expect(wake.take()).toBe('p');
    const ctl = new AbortController();
    const sleeping = wake.sleep(60_000, ctl.signal);
    ctl.abort();
    await expect(sleeping).rejects.toMatchObject({ name: 'AbortError' });
    expect(vi.getTimerCount()).toBe(0);
    expect(wake.take()).toBe('p');
  });
});
