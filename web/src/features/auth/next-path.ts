const INVITE_PATH = /^\/invite\/[A-Za-z0-9_-]+$/;

/** The "next" parameter of a query text when it names one of the few places sign-in may lead to; else null. */
export function safeNextPath(query: string): string | null {
  let next: string | null;
  try {
    next = new URLSearchParams(query).get('next');
  } catch {
    return null;
  }
  if (next === null) return null;
  if (next === '/admin' || next === '/settings/billing' || INVITE_PATH.test(next)) return next;
  return null;
}

export function inviteLoginPath(token: string): string {
  const path = '/invite/' + token;
  return INVITE_PATH.test(path) ? '/login?next=' + encodeURIComponent(path) : '/login';
}
