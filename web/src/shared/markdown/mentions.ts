// @mentions: the handle grammar, Korean particles glued to a handle, and who a text addresses.

export const MENTION_MIN = 2;
export const MENTION_MAX = 40;

export const KOREAN_PARTICLES = [
  '에게서', '한테서', '이라고', '이랑', '에게', '한테', '께서', '으로', '까지', '부터', '라고', '이나', '이가',
  '님', '씨', '은', '는', '이', '가', '을', '를', '의', '도', '만', '와', '과', '랑', '께', '야', '아', '로', '에',
] as const;

/** Shortest first; particles of equal length keep their list order (the sort is stable). */
const PARTICLES_BY_LENGTH = [...KOREAN_PARTICLES].sort((a, b) => codePoints(a) - codePoints(b));

export const BROADCAST_HANDLES: ReadonlySet<string> = new Set(['everyone', 'channel']);

const HANDLE_SOURCE = '[\\p{L}\\p{N}][\\p{L}\\p{N}\\p{M}._-]*';
const HANDLE = new RegExp(`^${HANDLE_SOURCE}$`, 'u');
/** "@" and a handle; the character before the "@" is checked separately. */
export const MENTION_PATTERN = new RegExp(`@(${HANDLE_SOURCE})`, 'gu');
const TRAILING_PUNCTUATION = /[._-]+$/u;

const PLAIN_BOUNDARIES = new Set(['(', '[', '{', '<', '"', "'", '“', '‘']);

function codePoints(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

export function normalizeMention(handle: string): string {
  return handle.normalize('NFKC').toLowerCase().normalize('NFKC');
}

/** True at the start of a text (no character) and after white space or an opening bracket or quote. */
export function isMentionBoundary(ch: string | null | undefined): boolean {
  if (ch === null || ch === undefined || ch === '') return true;
  return /^\s$/u.test(ch) || PLAIN_BOUNDARIES.has(ch);
}

/** In HTML text the character after a tag (">") or an entity (";") is a boundary too. */
export function isHtmlMentionBoundary(ch: string | null | undefined): boolean {
  return isMentionBoundary(ch) || ch === '>' || ch === ';';
}

export interface MentionToken {
  /** Index of the "@" in the text. */
  index: number;
  /** The handle as written, less its trailing ".", "_" and "-". */
  written: string;
  /** The stripped trailing punctuation. */
  trail: string;
  /** The normalised handle. */
  handle: string;
}

/** Every valid mention in the text, in order. */
export function scanMentions(text: string, html = false): MentionToken[] {
  const boundary = html ? isHtmlMentionBoundary : isMentionBoundary;
  const out: MentionToken[] = [];
  for (const match of text.matchAll(MENTION_PATTERN)) {
    const index = match.index;
    if (!boundary(index > 0 ? text[index - 1] : null)) continue;
    const raw = match[1]!;
    const written = raw.replace(TRAILING_PUNCTUATION, '');
    const handle = normalizeMention(written).replace(TRAILING_PUNCTUATION, '');
    const length = codePoints(handle);
    if (!HANDLE.test(handle) || length < MENTION_MIN || length > MENTION_MAX) continue;
    out.push({ index, written, trail: raw.slice(written.length), handle });
  }
  return out;
}

/** The distinct normalised handles a text mentions, in order of first appearance. */
export function parseMentions(text: string, html = false): string[] {
  const seen = new Set<string>();
  for (const token of scanMentions(text, html)) seen.add(token.handle);
  return [...seen];
}

/**
 * The normalised handle, then the forms with one and with two Korean
 * particles removed (the shortest particle first); a remainder keeps at least
 * two code points.
 */
export function handleCandidates(handle: string): string[] {
  const list = [normalizeMention(handle)];
  let previous = [...list];
  for (let pass = 0; pass < 2; pass++) {
    const added: string[] = [];
    for (const candidate of previous) {
      for (const particle of PARTICLES_BY_LENGTH) {
        if (!candidate.endsWith(particle)) continue;
        const rest = candidate.slice(0, candidate.length - particle.length);
        if (codePoints(rest) < MENTION_MIN || list.includes(rest)) continue;
        list.push(rest);
        added.push(rest);
      }
    }
    previous = added;
  }
  return list;
}

export type HandleTest = ReadonlySet<string> | ((handle: string) => boolean);

/** The first candidate of the handle that is known, or null. */
export function matchHandle(handle: string, known: HandleTest): string | null {
  const test = typeof known === 'function' ? known : (h: string) => known.has(h);
  for (const candidate of handleCandidates(handle)) if (test(candidate)) return candidate;
  return null;
}

export interface DirectoryEntry {
  memberId?: string | null;
  handle?: string | null;
}

/**
 * The member ids a text addresses: "@everyone" is every member of the
 * directory, another handle its member. The author is never included.
 */
export function mentionedMemberIds(
  text: string,
  directory: Iterable<DirectoryEntry> | ReadonlyMap<string, DirectoryEntry>,
  ownMemberId: string | null | undefined,
): string[] {
  const entries = [...(directory instanceof Map ? directory.values() : (directory as Iterable<DirectoryEntry>))];
  const byHandle = new Map<string, string>();
  for (const entry of entries) {
    if (entry.handle && entry.memberId) byHandle.set(normalizeMention(entry.handle), entry.memberId);
  }
  const out: string[] = [];
  const add = (id: string | null | undefined) => {
    if (id && id !== ownMemberId && !out.includes(id)) out.push(id);
  };
  for (const handle of parseMentions(text)) {
    const match = matchHandle(handle, (h) => h === 'everyone' || byHandle.has(h));
    if (match === 'everyone') for (const entry of entries) add(entry.memberId);
    else if (match !== null) add(byHandle.get(match));
  }
  return out;
}
