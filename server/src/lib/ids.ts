import { createHash, randomBytes, scrypt, timingSafeEqual } from 'node:crypto';

const ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

/** A random id such as "c_k3j9x0q2mz7a": lower-case letters and digits after a prefix. */
export function newId(prefix: string, length = 14): string {
  const bytes = randomBytes(length);
  let out = prefix + '_';
  for (const b of bytes) out += ALPHABET[b % ALPHABET.length];
  return out;
}

/** A secret of `bytes` random bytes in base64url (only [A-Za-z0-9_-]). */
export function newSecret(bytes = 32): string {
  return randomBytes(bytes).toString('base64url');
}

/** Secrets are stored only as their SHA-256. */
export function hashSecret(secret: string): string {
  return createHash('sha256').update(secret, 'utf8').digest('hex');
}

/** An approval code of upper-case letters and digits without look-alikes. */
export function newUserCode(length = 8): string {
  const letters = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  const bytes = randomBytes(length);
  let out = '';
  for (const b of bytes) out += letters[b % letters.length];
  return out;
}

const SCRYPT_N = 16384;
const SCRYPT_R = 8;
const SCRYPT_P = 1;
const KEY_LEN = 32;

function scryptAsync(password: string, salt: Buffer): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    scrypt(password, salt, KEY_LEN, { N: SCRYPT_N, r: SCRYPT_R, p: SCRYPT_P }, (err, key) =>
      err ? reject(err) : resolve(key),
    );
  });
}

/** "scrypt$N$r$p$salt$key" with salt and key in base64url. */
export async function hashPassword(password: string): Promise<string> {
  const salt = randomBytes(16);
  const key = await scryptAsync(password, salt);
  return ['scrypt', SCRYPT_N, SCRYPT_R, SCRYPT_P, salt.toString('base64url'), key.toString('base64url')].join('$');
}

/**
 * The hash of a password nobody knows, checked where no hash is stored (an unknown address, an account
 * without a password), so that the check costs the same and its time tells nothing about the address.
 */
const STAND_IN_HASH = 'scrypt$16384$8$1$AGZw8OPMLnHpN1vaCEs75Q$rU9ToZkfUawjNmSDzsOM1U_cYDPyYUax3fLxpDz-2JQ';

export async function verifyPassword(password: string, stored: string | null): Promise<boolean> {
  const matches = await checkHash(password, stored ?? STAND_IN_HASH);
  return stored !== null && matches;
}

async function checkHash(password: string, stored: string): Promise<boolean> {
  const parts = stored.split('$');
  if (parts.length !== 6 || parts[0] !== 'scrypt') return false;
  const [, n, r, p, saltText, keyText] = parts as [string, string, string, string, string, string];
  const expected = Buffer.from(keyText, 'base64url');
  const key = await new Promise<Buffer>((resolve, reject) => {
    scrypt(
      password,
      Buffer.from(saltText, 'base64url'),
      expected.length,
      { N: Number(n), r: Number(r), p: Number(p) },
      (err, k) => (err ? reject(err) : resolve(k)),
    );
  });
  return key.length === expected.length && timingSafeEqual(key, expected);
}
