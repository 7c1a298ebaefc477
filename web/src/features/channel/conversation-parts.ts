// Small rules shared by the channel and direct views.
import type { Conversation, Message } from '../../../../protocol/src/api';
import type { LanguageCode } from '../../shared/i18n/languages';
import { joinNames } from '../../shared/i18n/name-list';
import { translateText, type TextValues } from '../../shared/i18n/translate';
import type { MemberEntry } from '../../shared/member-directory/member-directory';

export const PIN_TEXT_MAX = 280;

/** A pin's body for the pins dialog: markup characters removed, trimmed, cut at 280. */
export function pinText(body: string): string {
  const text = body.replace(/[*_`>#[\]]/g, '').trim();
  return text.length > PIN_TEXT_MAX ? text.slice(0, PIN_TEXT_MAX) + '…' : text;
}

type PhraseLookup = (phrase: string, values?: TextValues) => string;
const english: PhraseLookup = (phrase, values) => translateText('en', phrase, values);

/**
 * Who is typing as one whole sentence: one name, two names and several are each a sentence of its own, so every
 * language gives the verb the form its subject takes (Arabic's dual among them); the names are joined by the
 * language's list format.
 */
export function typingSentence(lang: LanguageCode, tx: PhraseLookup, names: readonly string[]): string {
  if (names.length === 1) return tx('{name} is typing…', { name: names[0] });
  const listed = joinNames(names, lang);
  return names.length === 2 ? tx('pair\u0004{names} are typing…', { names: listed }) : tx('{names} are typing…', { names: listed });
}

/** The members typing here, except the user, as one line (null when nobody is). */
export function typingLine(
  typing: ReadonlyMap<string, number> | undefined,
  meMemberId: string | null | undefined,
  directory: ReadonlyMap<string, MemberEntry>,
  now: number,
  ttlMs: number,
  someone = 'someone',
  sentence: (names: readonly string[]) => string = (names) => typingSentence('en', english, names),
): string | null {
  if (!typing) return null;
  const names: string[] = [];
  for (const [memberId, at] of typing) {
    if (memberId === meMemberId || now - at >= ttlMs) continue;
    names.push(directory.get(memberId)?.name ?? someone);
  }
  return names.length === 0 ? null : sentence(names);
}

/** A direct conversation's title: the names of its other members ("…" while none is known). */
export function dmTitle(conversation: Pick<Conversation, 'memberIds'>, meMemberId: string | null | undefined, directory: ReadonlyMap<string, MemberEntry>): string {
  const names = conversation.memberIds
    .filter((id) => id !== meMemberId)
    .map((id) => directory.get(id)?.name)
    .filter((n): n is string => !!n);
  return names.length === 0 ? '…' : names.join(', ');
}

/** Authors of loaded messages the directory lacks and that were not asked for yet. */
export function missingAuthors(messages: readonly Message[], directory: ReadonlyMap<string, MemberEntry>, requested: ReadonlySet<string>): string[] {
  const out = new Set<string>();
  for (const m of messages) {
    if (m.memberId === 'me' || directory.has(m.memberId) || requested.has(m.memberId)) continue;
    out.add(m.memberId);
  }
  return [...out];
}

/** The direct conversation for a member: with oneself exactly [me], else the one holding both. */
export function findDm(conversations: readonly Conversation[], meMemberId: string, memberId: string): Conversation | undefined {
  if (memberId === meMemberId) {
    return conversations.find((c) => c.kind === 'dm' && c.memberIds.length === 1 && c.memberIds[0] === meMemberId);
  }
  return conversations.find((c) => c.kind === 'dm' && c.memberIds.includes(meMemberId) && c.memberIds.includes(memberId));
}
