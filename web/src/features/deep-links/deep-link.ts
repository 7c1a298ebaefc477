// "tidewren" links on the page: the same grammar the shell applies, so a link
// the shell hands over parses to the same result here.

export type DeepLink =
  | { kind: 'conversation'; workspaceId: string; conversationId: string; messageId: string | null }
  | { kind: 'invite'; token: string }
  | { kind: 'login'; userCode: string; proof: string };

const MAX_LENGTH = 512;
const PRINTABLE = /^[\x21-\x7e]+$/;
const PATH_CHARS = /^[A-Za-z0-9_\-/]*$/;
const WORD = /^[A-Za-z0-9_-]+$/;

const sized = (text: string, min: number, max: number) => text.length >= min && text.length <= max && WORD.test(text);

/** A link text to its parsed link, or null wherever the shell would report an error. */
export function parseDeepLink(value: unknown): DeepLink | null {
  if (typeof value !== 'string' || value === '' || value.length > MAX_LENGTH || !PRINTABLE.test(value)) return null;
  const sep = value.indexOf('://');
  if (sep < 0 || value.slice(0, sep).toLowerCase() !== 'tidewren') return null;
  let rest = value.slice(sep + 3);
  if (!PATH_CHARS.test(rest)) return null;
  if (rest.endsWith('/')) rest = rest.slice(0, -1);
  const segments = rest.split('/');
  if (segments.some((s) => s === '')) return null;
  const [form, ...args] = segments;
  if (form === 'invite' && args.length === 1) {
    const token = args[0]!;
    return sized(token, 16, 128) ? { kind: 'invite', token } : null;
  }
  if (form === 'c' && (args.length === 2 || args.length === 3)) {
    if (!args.every((id) => sized(id, 1, 64))) return null;
    return { kind: 'conversation', workspaceId: args[0]!, conversationId: args[1]!, messageId: args[2] ?? null };
  }
  if (form === 'login' && args.length === 2) {
    const [userCode, proof] = args as [string, string];
    return sized(userCode, 4, 32) && sized(proof, 32, 128) ? { kind: 'login', userCode, proof } : null;
  }
  return null;
}

export function formatDeepLink(link: DeepLink): string {
  switch (link.kind) {
    case 'invite':
      return `tidewren://invite/${link.token}`;
    case 'login':
      return `tidewren://login/${link.userCode}/${link.proof}`;
    case 'conversation':
      return `tidewren://c/${link.workspaceId}/${link.conversationId}${link.messageId ? `/${link.messageId}` : ''}`;
  }
}

/** The only form of a link that may be written to logs: secrets replaced. */
export function redactDeepLink(link: DeepLink): string {
  switch (link.kind) {
    case 'invite':
      return 'tidewren://invite/<redacted>';
    case 'login':
      return `tidewren://login/${link.userCode}/<redacted>`;
    case 'conversation':
      return formatDeepLink(link);
  }
}
