// Sign-in proofs that arrive as "tidewren://login/..." links, handed to the
// sign-in that waits for its user code.

type Waiter = (userCode: string, proof: string) => void;

const waiters = new Set<Waiter>();

export function onLoginProof(waiter: Waiter): () => void {
  waiters.add(waiter);
  return () => {
    waiters.delete(waiter);
  };
}

/** Calls every waiter (a snapshot, so waiters may remove themselves while called). */
export function offerLoginProof(userCode: string, proof: string): void {
  for (const waiter of [...waiters]) waiter(userCode, proof);
}

const abortError = () => new DOMException('aborted', 'AbortError');

/** The proof for a user code, or a rejection with an AbortError when the signal aborts first. */
export function waitForLoginProof(userCode: string, signal: AbortSignal): Promise<string> {
  if (signal.aborted) return Promise.reject(abortError());
  return new Promise<string>((resolve, reject) => {
    const onAbort = () => {
      remove();
      reject(abortError());
    };
    const remove = onLoginProof((code, proof) => {
      if (code !== userCode) return;
      remove();
      signal.removeEventListener('abort', onAbort);
      resolve(proof);
    });
    signal.addEventListener('abort', onAbort, { once: true });
  });
}
