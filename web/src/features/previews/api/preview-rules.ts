// Which outside addresses the page may show as pictures or ask previews for,
// and the cleaning of the previews the server answers.

import type { LinkPreview } from '../../../../../protocol/src/api';

export type { LinkPreview };

const BLOCKED_TLDS = new Set(['local', 'localhost', 'internal', 'lan', 'home', 'corp', 'intranet']);
const LABEL = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/;
const LAST_LABEL = /^(?:[a-z]{2,}|xn--[a-z0-9-]+)$/;
// eslint-disable-next-line no-control-regex -- control characters are exactly what this refuses
const FORBIDDEN_CHAR = /[\u0000-\u0020\u007f]/;
const SHAPE = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/?#]*)([^?#]*)(\?[^#]*)?(#.*)?$/s;

const codePoints = (text: string) => Array.from(text).length;

function publicHost(host: string): boolean {
  const lower = host.replace(/[A-Z]/g, (c) => c.toLowerCase());
  const labels = lower.split('.');
  if (labels.length < 2 || !labels.every((l) => LABEL.test(l))) return false;
  const last = labels.at(-1)!;
  return LAST_LABEL.test(last) && !BLOCKED_TLDS.has(last);
}

function check(url: unknown, ports: Record<string, string>): boolean {
  if (typeof url !== 'string' || url === '' || codePoints(url) > 2048 || FORBIDDEN_CHAR.test(url)) return false;
  const m = SHAPE.exec(url);
  if (!m) return false;
  const scheme = m[1]!.toLowerCase();
  const authority = m[2]!;
  const query = m[4];
  const port = ports[scheme];
  if (port === undefined || authority.includes('@')) return false;
  const colon = authority.indexOf(':');
  const host = colon < 0 ? authority : authority.slice(0, colon);
  if (colon >= 0 && authority.slice(colon + 1) !== port) return false;
  if (!publicHost(host)) return false;
  return query === undefined || codePoints(query.slice(1)) <= 512;
}

/** An https picture address on a public-looking host (port 443 only). */
export function isSafeImageUrl(url: unknown): url is string {
  return check(url, { https: '443' });
}

/** An http or https address on a public-looking host, on the scheme's default port. */
export function isPreviewableUrl(url: unknown): url is string {
  return check(url, { https: '443', http: '80' });
}

const WHITESPACE_RUN = /[\s\u0085]+/gu;
// eslint-disable-next-line no-control-regex -- control characters are exactly what this removes
const INVISIBLE = /[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g;

/** Whitespace runs to one space, control and bidi-override characters removed, trimmed, cut; "" is absent. */
export function cleanPreviewText(value: unknown, max: number): string | undefined {
  if (typeof value !== 'string') return undefined;
  const cleaned = value.replace(WHITESPACE_RUN, ' ').replace(INVISIBLE, '').trim();
  const cut = Array.from(cleaned).slice(0, max).join('');
  return cut === '' ? undefined : cut;
}

/** The server's preview object to a `LinkPreview`, or null when it is none. */
export function normalizePreview(input: unknown): LinkPreview | null {
  if (input === null || typeof input !== 'object' || Array.isArray(input)) return null;
  const raw = input as Record<string, unknown>;
  if (typeof raw.host !== 'string') return null;
  const host = raw.host.replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (/[/?#:@]/.test(host) || !isPreviewableUrl('https://' + host)) return null;
  const title = cleanPreviewText(raw.title, 150);
  const description = cleanPreviewText(raw.description, 300);
  const siteName = cleanPreviewText(raw.siteName, 60);
  if (title === undefined && siteName === undefined) return null;
  const preview: LinkPreview = { host };
  if (title !== undefined) preview.title = title;
  if (description !== undefined) preview.description = description;
  if (siteName !== undefined) preview.siteName = siteName;
  if (isSafeImageUrl(raw.image)) preview.image = raw.image;
  return preview;
}
