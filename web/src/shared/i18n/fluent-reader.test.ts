// @vitest-environment node
// Rules a fluent reader checks that code can check too: two different things seen on
// one screen get two different words, and ordinary words do not stay in English.
import { describe, expect, it } from 'vitest';
import { EN_BILLING, KO_BILLING } from './billing-texts';
import { COMPILED_STRINGS } from './compiled';
import { EN_STRINGS } from './en';
import { LOCALE_CODES, type LanguageCode } from './languages';
import type { LocaleChunk } from './locale-chunk';
import { countedKey } from './plural';
import { EN_WORKSPACE, KO_WORKSPACE } from './workspace-texts';

type ChunkCode = Exclude<LanguageCode, 'en'>;
type Table = Record<string, string>;

const chunkFiles = import.meta.glob<LocaleChunk & { default: LocaleChunk }>('./locales/*.ts', { eager: true });
const chunkOf = (code: ChunkCode): LocaleChunk => chunkFiles[`./locales/${code}.ts`]!.default;

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

// Korean's billing and workspace texts are compiled into the page; the other languages bring theirs in the chunk.
const billingOf = (code: ChunkCode): Table => ({ ...(code === 'ko' ? KO_BILLING : {}), ...chunkOf(code).billing });
const workspaceOf = (code: ChunkCode): Table => ({ ...(code === 'ko' ? KO_WORKSPACE : {}), ...chunkOf(code).workspace });

/** Where a reference is looked up: a key of a keyed table, or else an English phrase. */
function tablesFor(code: ChunkCode, ref: string): [english: Table, given: Table] {
  const chunk = chunkOf(code);
  if (own(EN_STRINGS, ref)) return [EN_STRINGS, { ...COMPILED_STRINGS[code], ...chunk.strings }];
  if (own(EN_BILLING, ref)) return [EN_BILLING, billingOf(code)];
  if (own(EN_WORKSPACE, ref)) return [EN_WORKSPACE, workspaceOf(code)];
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
  ['revoking an invitation and the revoked one in the list of links', 'Revoke', 'Revoked', false],
  ['a parked goal and a paused agent', 'Parked', 'paused', false],
  ['a parked goal and a stalled one on the goals page', 'Parked', 'stalled goal', true],
  ['a handle and the user it names', 'handle', 'user', false],
  ['a suspended bot workspace and paused bot calls', 'ws.plan.suspended', 'paused', false],
  ['cancelling and a dismissed report', 'Cancel', 'Dismissed', true],
  ['the page theme and a channel topic', 'Theme', 'Topic', false],
  ['a goal and the objective the new-goal form asks for', 'Goal', 'Objective', false],
  ['a failed upload and a file the viewer could not open', 'File upload failed. Please try again.', "Couldn't load file", true, ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
  ['installing an update and loading the page', 'shell.update.installing', 'Loading…', false, ['ru', 'uk', 'tr', 'id', 'ms', 'fil']],
];

/** Pairs of the same kind, checked in the languages named with them. */
const EAST_AND_SOUTHEAST_ASIAN: ChunkCode[] = ['ja', 'ko', 'zh-CN', 'zh-TW', 'vi', 'th'];
const DIFFERENT_THINGS_IN: [codes: ChunkCode[], what: string, first: string, second: string, apart: boolean][] = [
  [EAST_AND_SOUTHEAST_ASIAN, 'everyone and the people (not bots) of a team', 'Everyone', 'People', false],
  [EAST_AND_SOUTHEAST_ASIAN, "a bot workspace's slots and the team's channels", 'ws.slots', 'Channels', true],
  // Japanese boards say ブロック for a blocked card as for a blocked person; these languages have a word of its own.
  [['ko', 'zh-CN', 'zh-TW', 'vi', 'th'], 'blocking a person and a task blocked by others', 'Block', 'Blocked by {count} unfinished tasks', true],
];

describe('two things on one screen have two words', () => {
  const cases = [
    ...LOCALE_CODES.flatMap((code) =>
      DIFFERENT_THINGS.filter(([, , , , languages]) => !languages || languages.includes(code)).map(([what, a, b, apart]) => [code, what, a, b, apart] as const),
    ),
    ...DIFFERENT_THINGS_IN.flatMap(([codes, what, a, b, apart]) => codes.map((code) => [code, what, a, b, apart] as const)),
  ];
  it.each(cases)('%s: %s', (code, _what, a, b, apart) => {
    const [first, second] = [wordingOf(code, a).text, wordingOf(code, b).text].map((w) => w.toLocaleLowerCase(code).replace(/…$/, '')) as [string, string];
    const why = `${a} is "${first}", ${b} is "${second}"`;
    expect(second, why).not.toBe(first);
    if (apart) expect(second.includes(first) || first.includes(second), why).toBe(false);
  });
});

/**
 * A word a language gives one thing on a screen, kept out of the wording of another thing shown beside it:
 * the credit that resets and the plan that renews on the billing page, a task's assignees and a member's
 * manager in the task and the org chart.
 */
const WORD_OF_ANOTHER_THING: [code: ChunkCode, ref: string, word: string, whose: string][] = [
  ['es', 'billing.resets', 'renueva', 'billing.renews'],
  ['es', 'Assignees', 'responsable', 'Change manager'],
  ['fr', 'billing.resets', 'renouvel', 'billing.renews'],
  ['pt', 'billing.resets', 'renova', 'billing.renews'],
  ['pl', 'billing.resets', 'odn', 'billing.renews'],
  ['fr', 'Assignees', 'responsable', 'Change manager'],
];

describe('a word of one thing stays out of the thing beside it', () => {
  it.each(WORD_OF_ANOTHER_THING)('%s: %s does not say "%s" (%s)', (code, ref, word, whose) => {
    expect(wordingOf(code, whose).text.toLocaleLowerCase(code), `${whose} no longer says "${word}"`).toContain(word);
    expect(wordingOf(code, ref).text.toLocaleLowerCase(code)).not.toContain(word);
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

/**
 * A sentence that names a thing shown elsewhere under its own label uses that label's word: the task of the
 * activity lines is the board's task, a card blocked by unfinished tasks is in the Blocked column, revoking a
 * key is the Revoke of the invitations.
 */
const SAME_WORD: [code: ChunkCode, ref: string, termRef: string][] = [
  ['hi', '@{actor} created the task', 'Task'],
  ['hi', '@{actor} renamed the task', 'Task'],
  ['hi', 'Blocked by {count} unfinished tasks', 'Blocked'],
  ['ar', 'Blocked by {count} unfinished tasks', 'Blocked'],
  ['hi', 'billing.err.too_many_keys', 'Revoke'],
  ['hi', 'Unassign', 'Assignees'],
];

describe('a thing keeps its word across the table', () => {
  it.each(SAME_WORD)('%s: %s says %s', (code, ref, termRef) => {
    const term = wordingOf(code, termRef).text.toLocaleLowerCase(code).replace(/…$/, '');
    expect(wordingOf(code, ref).text.toLocaleLowerCase(code)).toContain(term);
  });
});

/** Wordings a fluent reader stumbles on, each with why; the row names the text and what it must not hold. */
const STUMBLES: [code: ChunkCode, ref: string, unwanted: string, why: string][] = [
  ['ar', 'ws.gb', 'GB', 'a unit in Latin letters beside an Arabic sentence reads backwards; Arabic says غيغابايت'],
  ['ar', 'Use a PNG, JPEG, WebP or GIF up to 2 MB.', 'MB', 'a unit in Latin letters beside an Arabic sentence reads backwards'],
  ['ar', 'PNG, JPEG, WebP or GIF, up to 2 MB.', 'MB', 'a unit in Latin letters beside an Arabic sentence reads backwards'],
  ['ar', 'ws.create.lowBalance', '$', 'twenty dollars are said in words, not a sign that changes sides'],
  ['ar', 'bots.budgetMonth', '/', '"شهريًا" already means "a month"; "/ شهريًا" says it twice'],
  ['ar', '/ month', '/', '"شهريًا" already means "a month"; "/ شهريًا" says it twice'],
  ['ar', 'billing.perPersonMonth', '/', '"للشخص شهريًا" reads as a phrase; slashes between Arabic words do not'],
  ['ar', 'budget.invalid', 'default', 'the field takes the Arabic words, so the hint names them'],
  ['hi', 'budget.invalid', 'default', 'the field takes the Hindi words, so the hint names them'],
  ['ar', 'billing.err.too_many_keys', 'ألغِ', 'a key is revoked (أبطِل), as on the invitations, not cancelled'],
  ['ar', 'If the link expired or was revoked, ask the inviter for a new link.', 'أُلغي', 'a link is revoked (أُبطل), not cancelled'],
  ['hi', 'If the link expired or was revoked, ask the inviter for a new link.', 'रद्द', 'a link is revoked (वापस लिया), not cancelled'],
  ['ar', 'ws.sizeHint', 'تُعاد البيئة العاملة تشغيلها', 'broken grammar: the workspace is restarted, not "returns its running"'],
  ['ar', 'welcome.board.title', 'يعيش', 'work does not "live" on a board in Arabic'],
  ['ar', 'welcome.firstRun', 'تشغيل', 'the getting-started steps are steps, not a run'],
  ['hi', 'welcome.firstRun', 'रन', 'रन is a run in cricket; the getting-started steps are steps'],
  ['hi', 'listen.all.label', 'बीच में बोलता', '"बीच में बोलना" is to interrupt; the bot joins the conversation'],
  ['hi', 'Share link', 'साझा लिंक', 'the button shares the link; "साझा लिंक" names a shared link'],
  ['ar', 'Share link', 'رابط المشاركة', 'the button shares the link; "رابط المشاركة" names a link'],
  ['hi', 'Top of tree', 'पेड़', 'an org chart has a top, not a tree (पेड़) with a crown'],
  ['hi', 'Cancel the subscription for each listed team, then try again.', ', फिर से', 'the "then" is lost: the step and the retry need "और"'],
];

describe('wordings a fluent reader stumbles on', () => {
  it.each(STUMBLES)('%s: %s has no "%s" (%s)', (code, ref, unwanted) => {
    expect(wordingOf(code, ref).text).not.toContain(unwanted);
  });
});

describe('each language writes its own quotation marks', () => {
  // A straight ASCII quote where the language writes its own apostrophe or quotation marks.
  const OWN_MARKS: [code: ChunkCode, what: string, foreign: RegExp][] = [
    ['fr', 'the typographic apostrophe and « guillemets »', /'/],
    ['es', '«comillas» around quoted words', /'/],
    ['pt', '“aspas” around quoted words', /['"]/],
    ['pl', '„cudzysłów” around quoted words', /'/],
  ];
  it.each(OWN_MARKS)('%s: %s', (code, _what, foreign) => {
    const chunk = chunkOf(code);
    const texts = [COMPILED_STRINGS[code], chunk.strings, chunk.billing, chunk.workspace, chunk.tx].flatMap((table) => Object.values(table ?? {}));
    expect(texts.filter((text) => foreign.test(text))).toEqual([]);
  });
});

/** Every text of a language's tables: keyed texts, the billing and workspace tables and its phrases. */
function everyText(code: ChunkCode): [ref: string, text: string][] {
  const chunk = chunkOf(code);
  const tables = [{ ...COMPILED_STRINGS[code], ...chunk.strings }, billingOf(code), workspaceOf(code), chunk.tx];
  return tables.flatMap((table) => Object.entries(table));
}

const englishOf = (code: ChunkCode, ref: string) => tablesFor(code, ref)[0][ref] ?? ref;

describe('Japanese and Chinese set their own punctuation', () => {
  // Next to kana or hanzi a question, an exclamation, a colon, a semicolon or a bracket is full width
  // (？！：；（）), and a Chinese comma is "，"; figures and placeholders keep theirs (1,000,000, {h}:{m}).
  const WIDE = '[\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}ー、。「」』）]';
  const HALF_WIDTH_NEXT_TO_OWN_SCRIPT = new RegExp(`${WIDE}[?!:;,()]|[?!;,(] ?${WIDE}|\\((?=[^()]*${WIDE}[^()]*\\))`, 'u');
  it.each(['ja', 'zh-CN', 'zh-TW'] as const)('%s', (code) => {
    const halfWidth = everyText(code).filter(([, text]) => HALF_WIDTH_NEXT_TO_OWN_SCRIPT.test(text));
    expect(halfWidth.map(([ref, text]) => `${ref}: ${text}`)).toEqual([]);
  });
});

describe('a product term keeps one word across the table', () => {
  // Wherever the English speaks of the thing, the language uses its one word for it.
  const TERMS: [code: ChunkCode, english: RegExp, word: string][] = [
    ['vi', /\btasks?\b/i, 'nhiệm vụ'],
    ['ko', /\btasks?\b/i, '할 일'],
    ['th', /\bhandles?\b/i, 'ชื่อผู้ใช้'],
  ];
  it.each(TERMS)('%s: %s is "%s"', (code, english, word) => {
    const elsewhere = everyText(code).filter(([ref, text]) => english.test(englishOf(code, ref).replace(/\{[A-Za-z]+\}/g, '')) && !text.toLocaleLowerCase(code).includes(word));
    expect(elsewhere.map(([ref, text]) => `${ref}: ${text}`)).toEqual([]);
  });
});

describe('a counted text reads right for its count', () => {
  // Japanese has one form for every count, so the days left must read right for the trial's last day too.
  const COUNTED: [code: ChunkCode, base: string, count: number, text: string][] = [['ja', 'billing.daysLeft', 0, '残り日数：0 日']];
  it.each(COUNTED)('%s: %s for %d', (code, base, count, text) => {
    const table = billingOf(code);
    const form = table[countedKey(code, count, base, (key) => own(table, key))];
    expect(form?.replace('{days}', String(count))).toBe(text);
  });
});

describe('a hint names the words its field takes in the reader\'s language', () => {
  // The budget field takes the language's own words for default and unlimited (and the English ones);
  // its hint names the reader's words, not the English.
  const HINTS: [hint: string, words: string[], languages: readonly ChunkCode[]][] = [
    ['budget.invalid', ['budget.word.default', 'budget.word.unlimited'], LOCALE_CODES],
    ['budget.placeholder', ['budget.word.default', 'budget.word.unlimited'], LOCALE_CODES],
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
