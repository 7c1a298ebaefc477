// Resume cursors "A-B": two unsigned 64-bit decimal numbers (epoch, sequence).

const MAX_U64 = 18446744073709551615n;
const NUMBER = /^(0|[1-9][0-9]{0,19})$/;

function part(text: string): bigint | null {
  if (!NUMBER.test(text)) return null;
  const value = BigInt(text);
  return value <= MAX_U64 ? value : null;
}

function parse(value: unknown): [bigint, bigint] | null {
  if (typeof value !== 'string') return null;
  const dash = value.indexOf('-');
  if (dash < 0) return null;
  const a = part(value.slice(0, dash));
  const b = part(value.slice(dash + 1));
  return a === null || b === null ? null : [a, b];
}

export function isCursor(value: unknown): value is string {
  return parse(value) !== null;
}

/** -1, 0 or 1 by epoch, then sequence. Both arguments must be cursors. */
export function compareCursors(a: string, b: string): -1 | 0 | 1 {
  const x = parse(a);
  const y = parse(b);
  if (!x || !y) throw new TypeError('not a cursor');
  if (x[0] !== y[0]) return x[0] < y[0] ? -1 : 1;
  if (x[1] !== y[1]) return x[1] < y[1] ? -1 : 1;
  return 0;
}
