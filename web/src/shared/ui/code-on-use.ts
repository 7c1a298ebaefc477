import { useEffect, useState } from 'react';

export interface CodeOnUse<T> {
  /** Starts loading the code, once; settles when it is there, never rejects. */
  preload: () => Promise<unknown>;
  /** The code, loading it first when it is not there; rejects when that load failed. */
  load: () => Promise<T>;
  /** The code if it is there, else null. */
  loaded: () => T | null;
  /**
   * The code, or null while it is not there: a component that `wants` it starts the load and renders again when
   * it is there; once loaded it answers at once, in the first render.
   */
  useCode: (wanted?: boolean) => T | null;
}

/**
 * Code the start does not need, in a chunk of its own: loaded on its first use or when `preload` is called,
 * whichever comes first. A load that failed is tried again on the next use.
 */
export function codeOnUse<T>(load: () => Promise<T>): CodeOnUse<T> {
  let loading: Promise<T> | null = null;
  let loaded: T | null = null;
  const once = () =>
    (loading ??= load().then(
      (code) => (loaded = code),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    ));
  function useCode(wanted = true): T | null {
    const [code, setCode] = useState<T | null>(() => loaded);
    useEffect(() => {
      if (code || !wanted) return;
      let mounted = true;
      once().then(
        (next) => {
          if (mounted) setCode(() => next);
        },
        () => undefined,
      );
      return () => {
        mounted = false;
      };
    }, [code, wanted]);
    return code;
  }
  return { preload: () => once().catch(() => undefined), load: once, loaded: () => loaded, useCode };
}
