import type { ProviderStartAnswer, SessionAnswer } from '../../../../protocol/src/api';
import { DEFAULT_EXPIRES_SEC } from './device-login-flow';

export type GoogleLoginResult =
  | { kind: 'done'; reply: SessionAnswer }
  | { kind: 'expired' }
  | { kind: 'cancelled' }
  | { kind: 'error'; code: string };

export interface GoogleLoginOps {
  start: () => Promise<ProviderStartAnswer>;
  open: (url: string) => Promise<boolean>;
  proof: (userCode: string, signal: AbortSignal) => Promise<string>;
  finish: (id: string, ticket: string, proof: string) => Promise<SessionAnswer>;
  sleep: (ms: number, signal: AbortSignal) => Promise<void>;
}

const codeOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** The provider sign-in of the shell: the system browser brings back a proof as a sign-in link. */
export async function googleLoginFlow(
  ops: GoogleLoginOps,
  options: { signal: AbortSignal; onStarted?: (reply: ProviderStartAnswer) => void },
): Promise<GoogleLoginResult> {
  const { signal } = options;
  if (signal.aborted) return { kind: 'cancelled' };
  let started: ProviderStartAnswer;
  try {
    started = await ops.start();
  } catch (err) {
    return signal.aborted ? { kind: 'cancelled' } : { kind: 'error', code: codeOf(err) };
  }
  if (signal.aborted) return { kind: 'cancelled' };
  options.onStarted?.(started);

  const inner = new AbortController();
  const onAbort = () => inner.abort();
  signal.addEventListener('abort', onAbort, { once: true });
  const lifetime = typeof started.expiresInSec === 'number' && Number.isFinite(started.expiresInSec) ? started.expiresInSec : DEFAULT_EXPIRES_SEC;
  const race = Promise.race<string | null>([
    ops.proof(started.id, inner.signal),
    ops.sleep(lifetime * 1000, inner.signal).then(() => null),
  ]);
  // Settled here so an early end of the flow leaves no unhandled rejection behind.
  race.catch(() => undefined);
  const end = () => {
    signal.removeEventListener('abort', onAbort);
    inner.abort();
  };

  let opened: boolean;
  try {
    opened = await ops.open(started.url);
  } catch {
    opened = false;
  }
  if (signal.aborted) {
    end();
    return { kind: 'cancelled' };
  }
  if (!opened) {
    end();
    return { kind: 'error', code: 'google_failed' };
  }

  let proof: string | null;
  try {
    proof = await race;
  } catch (err) {
    end();
    return signal.aborted ? { kind: 'cancelled' } : { kind: 'error', code: codeOf(err) };
  }
  end();
  if (proof === null) return { kind: 'expired' };
  try {
    const reply = await ops.finish(started.id, started.ticket, proof);
    return signal.aborted ? { kind: 'cancelled' } : { kind: 'done', reply };
  } catch (err) {
    return signal.aborted ? { kind: 'cancelled' } : { kind: 'error', code: codeOf(err) };
  }
}
