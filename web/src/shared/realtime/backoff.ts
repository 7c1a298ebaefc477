export const BACKOFF_BASE_MS = 500;
export const BACKOFF_CAP_MS = 30000;
const EXPONENT_CAP = 30;

/** Full jitter under a ceiling that doubles from `base` and stops at `cap`. */
export function backoffDelay(attempt: number, random: () => number = Math.random, base = BACKOFF_BASE_MS, cap = BACKOFF_CAP_MS): number {
  const exponent = Math.min(Math.max(attempt, 0), EXPONENT_CAP);
  return Math.floor(random() * Math.min(cap, base * 2 ** exponent));
}
