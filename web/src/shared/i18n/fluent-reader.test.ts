// @vitest-environment node
// Rules a fluent reader checks that code can check too: two different things seen on
// one screen get two different words, and ordinary words do not stay in English.
import { describe, expect, it } from 'vitest';
import { EN_BILLING } from './billing-texts';
import { COMPILED_STRINGS } from './compiled';
import { EN_STRINGS } from './en';
import { LOCALE_CODES, type LanguageCode } from './languages';
import type { LocaleChunk } from './locale-chunk';
import { EN_WORKSPACE } from './workspace-texts';

type ChunkCode = Exclude<LanguageCode, 'en'>;
type Table = Record<string, string>;

const chunkFiles = import.meta.glob<LocaleChunk & { default: LocaleChunk }>('./locales/*.ts', { eager: true });
const chunkOf = (code: ChunkCode): LocaleChunk => chunkFiles[`./locales/${code}.ts`]!.default;

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** Where a reference is looked up: a key of a keyed table, or else an English phrase. */
function tablesFor(code: ChunkCode, ref: string): [english: Table, given: Table] {
  const chunk = chunkOf(code);
  if (own(EN_STRINGS, ref)) return [EN_STRINGS, { ...COMPILED_STRINGS[code], ...chunk.strings }];
  if (own(EN_BILLING, ref)) return [EN_BILLING, chunk.billing];
  if (own(EN_WORKSPACE, ref)) return [EN_WORKSPACE, chunk.workspace];
  return [{ [ref]: ref }, chunk.tx];
}

/** A language's wording of a keyed text or an English phrase, and the English it stands for. */
function wordingOf(code: ChunkCode, ref: string): { english: string; text: string } {
  const [english, given] = tablesFor(code, ref);
  const text = given[ref];
  if (text === undefined) throw new Error(`${code} has no text for ${ref}`);
  return { english: english[ref]!, text };
}

/**
 * English texts shown side by side on one screen, which no language may word alike. "apart": neither
 * wording may hold the other either ("Batal" and "Batalkan", a column's name inside a card's verdict).
 */
const DIFFERENT_THINGS: [what: string, first: string, second: string, apart: boolean, languages?: readonly ChunkCode[]][] = [
  ['the Review column and verification', 'Review', 'Verification', false],
  ['the Review column and a failed verification on its cards', 'Review', 'Verification failed', true],
  ['upload and send', 'Upload', 'Send', true],
  ['uploading and sending', 'Uploading…', 'Sending…', true],
  ['uploading a file and loading the page', 'Uploading…', 'Loading…', false],
  ['a guest and an invitation', 'guest', 'invited', true],
  ['the approvals page and approving', 'Approvals', 'Approve', false],
  ['revoking and cancelling', 'Revoke', 'Cancel', true],
  // Checked where the tables have been read for it; Chinese still words both alike.
  ['the page theme and a channel topic', 'Theme', 'Topic', false, ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['a goal and the objective the new-goal form asks for', 'Goal', 'Objective', false, ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['a failed upload and a file the viewer could not open', 'File upload failed. Please try again.', "Couldn't load file", true, ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['installing an update and loading the page', 'shell.update.installing', 'Loading…', false, ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
];

describe('two things on one screen have two words', () => {
  const cases = LOCALE_CODES.flatMap((code) =>
    DIFFERENT_THINGS.filter(([, , , , languages]) => !languages || languages.includes(code)).map(([what, a, b, apart]) => [code, what, a, b, apart] as const),
  );
  it.each(cases)('%s: %s', (code, _what, a, b, apart) => {
    const [first, second] = [wordingOf(code, a).text, wordingOf(code, b).text].map((w) => w.toLocaleLowerCase(code).replace(/…$/, '')) as [string, string];
    const why = `${a} is "${first}", ${b} is "${second}"`;
    expect(second, why).not.toBe(first);
    if (apart) expect(second.includes(first) || first.includes(second), why).toBe(false);
  });
});

/**
 * One thing named in two places on one screen, which a language words alike: the second wording holds the
 * first. Checked for the tables read for it so far.
 */
const SAME_THING: [what: string, first: string, second: string, languages: readonly ChunkCode[]][] = [
  ['a blocked card on the board and what blocks it', 'Blocked', 'Blocked by {count} unfinished task', ['uk', 'tr', 'id', 'ms', 'fil']],
  ['the password field and the forgotten-password link under it', 'ui.password', 'ui.forgotYourPassword', ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['a bot\'s budget and the monthly budget field', 'budget', 'budget.label', ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['the billing plan and the team plan the page manages', 'billing.plan', 'billing.intro', ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['the status section of the profile and its save button', 'Status', 'Save status', ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['a member\'s role button and its name for that member', 'Change role', 'Change role: {name}', ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['a bot computer\'s memory and its hint', 'ws.memory', 'ws.memoryHint', ['tr', 'id', 'ms', 'fil']],
  ['a direct message and the list of them', 'Direct message', 'Direct messages', ['tr', 'id', 'ms', 'fil']],
  ['the bot workspaces page and the button that leads there', 'ws.title', 'bots.createInWorkspaces', ['tr', 'id', 'ms', 'fil']],
];

describe('one thing on one screen has one word', () => {
  const cases = SAME_THING.flatMap(([what, a, b, languages]) => languages.map((code) => [code, what, a, b] as const));
  it.each(cases)('%s: %s', (code, _what, a, b) => {
    const [first, second] = [wordingOf(code, a).text, wordingOf(code, b).text].map((w) => w.toLocaleLowerCase(code)) as [string, string];
    expect(second, `${a} is "${first}", ${b} is "${second}"`).toContain(first);
  });
});

describe('ordinary words are translated', () => {
  // Words Filipino speakers say in their own words; product terms (Board, Backlog, Email, Link) may stay English.
  const FILIPINO_OWN_WORDS = ['Bold', 'Italic', 'Password', 'ui.password', 'Preview', 'Status', 'Direct message', 'guest', 'user', 'Mention', 'Legend', 'Navigation', 'Parent', 'Analytics', 'budget', 'error', 'billing.plan', 'ws.memory', 'normal'];
  it.each(FILIPINO_OWN_WORDS)('fil: %s', (ref) => {
    const { english, text } = wordingOf('fil', ref);
    expect(text.toLowerCase()).not.toBe(english.toLowerCase());
  });
});

describe('a hint names the words its field takes in the reader\'s language', () => {
  // The budget field takes the language's own words for default and unlimited (and the English ones);
  // its hint names the reader's words, not the English. Checked for the tables read for it so far.
  const HINTS: [hint: string, words: string[], languages: readonly ChunkCode[]][] = [
    ['budget.invalid', ['budget.word.default', 'budget.word.unlimited'], ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
    ['budget.placeholder', ['budget.word.default', 'budget.word.unlimited'], ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ];
  const cases = HINTS.flatMap(([hint, words, languages]) => languages.map((code) => [code, hint, words] as const));
  it.each(cases)('%s: %s', (code, hint, words) => {
    const { text } = wordingOf(code, hint);
    for (const word of words) expect(text, `${hint} names "${wordingOf(code, word).text}"`).toContain(wordingOf(code, word).text);
  });
});

describe('a text names a button as the button reads', () => {
  // The lesson button of each page reads "Learn" in every language but Korean (its own built-in texts).
  const NAMED: [text: string, button: string, languages: readonly ChunkCode[]][] = [
    ['You are all caught up. When a bot asks for approval or a Board card is ready for review, it will appear here. Try Learn for an example.', 'Learn', ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ];
  const cases = NAMED.flatMap(([text, button, languages]) => languages.map((code) => [code, button, text] as const));
  it.each(cases)('%s: %s', (code, button, text) => {
    expect(wordingOf(code, text).text).toContain(button);
  });
});

describe('a name keeps the case it is written in', () => {
  // A filled-in name stays as written (nominative). Where Russian or Ukrainian would decline it after a
  // preposition or a possessed noun ("для Ани", "профиль Ани"), the text names what it is ("для участника
  // {name}", "профиль: {name}") so the name needs no ending.
  const NAMES = /\{(name|names|target|team|reporter)\}/;
  const GOVERNING: [code: ChunkCode, before: RegExp][] = [
    ['ru', /(?:^|[\s(])(?:для|к|ко|от|из|с|со|у|о|об|без|до|профиль|профиля|фото профиля|сообщение|Написать|Удалить|Добавить бота в) $/i],
    ['uk', /(?:^|[\s(])(?:для|до|від|з|із|зі|у|в|про|без|профіль|профілю|повідомлення|Вилучити|Видалити|Додати бота до) $/i],
  ];
  const cases = GOVERNING.flatMap(([code, before]) => {
    const chunk = chunkOf(code);
    const texts = [COMPILED_STRINGS[code] ?? {}, chunk.strings, chunk.billing, chunk.workspace, chunk.tx].flatMap((table) => Object.values(table));
    return texts.filter((text) => NAMES.test(text)).map((text) => [code, text, before] as const);
  });
  it.each(cases)('%s: %s', (_code, text, before) => {
    for (const m of text.matchAll(new RegExp(NAMES.source, 'g'))) expect(text.slice(0, m.index), text).not.toMatch(before);
  });
});
