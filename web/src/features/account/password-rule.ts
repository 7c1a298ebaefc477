/** The shortest password the account forms send. */
export const PASSWORD_MIN = 8;

/**
 * Counts characters, not UTF-16 units: an emoji is one character to the user,
 * and the server, which counts units, never sees fewer than this counts.
 */
export function longEnough(password: string): boolean {
  return [...password].length >= PASSWORD_MIN;
}
