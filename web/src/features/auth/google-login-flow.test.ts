import { describe, expect, it, vi } from 'vitest';
import type { ProviderStartAnswer, SessionAnswer } from '../../../../protocol/src/api';
import { googleLoginFlow, type GoogleLoginOps } from './google-login-flow';

const START: ProviderStartAnswer = { id: 'flow1', url: 'http://127.0.0.1:1/auth/provider/google?id=flow1', ticket: 'tk', expiresInSec: 120 };
const REPLY = { sessionToken: 's', workspaceId: 'W' } as SessionAnswer;

function ops(over: Partial<GoogleLoginOps> = {}) {
  const signals: AbortSignal[] = [];
  const base: GoogleLoginOps = {
    start: async () => START,
    open: async () => true,
    proof: (code, signal) => {
      signals.push(signal);
      return code === 'flow1' ? Promise.resolve('proof') : new Promise(() => undefined);
    },
    finish: vi.fn(async () => REPLY),
    sleep: (_ms, signal) => {
      signals.push(signal);
      return new Promise(() => undefined);
    },
  };
  return { ops: { ...base, ...over }, signals };
}

describe('googleLoginFlow', () => {
  it('opens the address, waits for the proof of its own id and finishes', async () => {
    const { ops: o, signals } = ops();
    const onStarted = vi.fn();
    expect(await googleLoginFlow(o, { signal: new AbortController().signal, onStarted })).toEqual({ kind: 'done', reply: REPLY });
    expect(onStarted).toHaveBeenCalledWith(START);
    expect(o.finish).toHaveBeenCalledWith('flow1', 'tk', 'proof');
    // The race is over: the waiter and the timer were told to go.
    expect(signals.every((s) => s.aborted)).toBe(true);
  });

  it('a refused open ends with google_failed', async () => {
    const { ops: o } = ops({ open: async () => false });
    expect(await googleLoginFlow(o, { signal: new AbortController().signal })).toEqual({ kind: 'error', code: 'google_failed' });
  });

  it('expires when the lifetime passes without a proof', async () => {
    const sleep = vi.fn(async () => undefined);
    const { ops: o } = ops({ proof: () => new Promise(() => undefined), sleep });
    expect(await googleLoginFlow(o, { signal: new AbortController().signal })).toEqual({ kind: 'expired' });
    expect(sleep).toHaveBeenCalledWith(120_000, expect.anything());
  });

  it('is cancelled when aborted while waiting', async () => {
    const ctl = new AbortController();
    const { ops: o } = ops({
      proof: (_c, signal) => new Promise((_r, reject) => signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
      open: async () => {
        setTimeout(() => ctl.abort(), 0);
        return true;
      },
    });
    expect(await googleLoginFlow(o, { signal: ctl.signal })).toEqual({ kind: 'cancelled' });
  });

  it('a failed start or finish is an error with its code', async () => {
    expect(await googleLoginFlow(ops({ start: () => Promise.reject(new Error('http_503')) }).ops, { signal: new AbortController().signal })).toEqual({
      kind: 'error',
      code: 'http_503',
    });
    expect(await googleLoginFlow(ops({ finish: () => Promise.reject(new Error('login_expired')) }).ops, { signal: new AbortController().signal })).toEqual({
      kind: 'error',
      code: 'login_expired',
    });
  });
});
