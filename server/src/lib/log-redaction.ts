/**
 * Path segments that are secrets in themselves: whoever reads them may use them. Invitation tokens (on the
 * API and as the page's own addresses), profile-photo keys (read without a session) and the payment pages'
 * ids (paid without one).
 */
const SECRET_SEGMENTS: RegExp[] = [
  /^(\/api)?\/invite\/[^/]+/,
  /^\/api\/avatars\/[^/]+/,
  /^\/pay\/(checkout|portal|receipt)\/[^/]+/,
];

/**
 * The path of a request as its log line shows it: without the query string (tickets and file tokens travel
 * there) and with every secret segment replaced by "<redacted>".
 */
export function loggedPath(url: string): string {
  const path = url.split('?')[0]!;
  for (const pattern of SECRET_SEGMENTS) {
    const m = pattern.exec(path);
    if (m) return path.slice(0, m[0].lastIndexOf('/') + 1) + '<redacted>' + path.slice(m[0].length);
  }
  return path;
}
