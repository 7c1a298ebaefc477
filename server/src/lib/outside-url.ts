/** An outside address the page may ask about: http(s) on the usual port, a public-looking host, bounded length. */
export function outsideUrl(raw: string | undefined, schemes: readonly string[]): URL | null {
  if (!raw || raw.length > 2048) return null;
  let u: URL;
  try {
    u = new URL(raw);
  } catch {
    return null;
  }
  if (!schemes.includes(u.protocol) || u.username || u.password) return null;
  if (u.port && !((u.protocol === 'https:' && u.port === '443') || (u.protocol === 'http:' && u.port === '80'))) return null;
  const host = u.hostname.toLowerCase();
  const labels = host.split('.');
  if (labels.length < 2 || !/^[a-z]{2,}$|^xn--[a-z0-9-]+$/.test(labels[labels.length - 1]!)) return null;
  if (['local', 'localhost', 'internal', 'lan', 'home', 'corp', 'intranet'].includes(labels[labels.length - 1]!)) return null;
  if (!labels.every((l) => /^[a-z0-9]([a-z0-9-]*[a-z0-9])?$/.test(l))) return null;
  return u;
}
