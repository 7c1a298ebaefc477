import { describe, expect, it } from 'vitest';
import { msg } from '../../../tests/fakes/conversation-data';
import { buildRows, freshMessagesTexts, groupReactions, joinNames, newMessageCount, reactionTexts, readIdAfterOwnSend, replyChipText } from './rows';
import { loadLocale } from '../../shared/i18n/load-locale';
import { translateText, type TextValues } from '../../shared/i18n/translate';
import type { LanguageCode } from '../../shared/i18n/languages';
import { formatDateTime, TIME_SHORT } from '../../shared/format/intl-format';
import { dayLabel, formatMessageTime } from './time-labels';

const at = (iso: string) => new Date(iso).toISOString();
const label = () => 'day';
const shape = (rows: ReturnType<typeof buildRows>) => rows.map((r) => (r.kind === 'message' ? (r.grouped ? 'g:' : 'm:') + r.id : r.kind));

describe('buildRows', () => {
  it('groups one author under five minutes; 5:00 apart starts a new group', () => {
    const rows = buildRows(
      [
        msg('a', 1, { ts: at('2026-03-01T10:00:00') }),
        msg('b', 2, { ts: at('2026-03-01T10:04:59') }),
        msg('c', 3, { ts: at('2026-03-01T10:09:59') }),
        msg('d', 4, { ts: at('2026-03-01T10:10:00'), memberId: 'other' }),
        msg('e', 5, { ts: at('2026-03-01T10:10:30'), parentId: 'x' }),
      ],
      null,
      label,
    );
    expect(shape(rows)).toEqual(['date', 'm:a', 'g:b', 'm:c', 'm:d', 'm:e']);
  });

  it('a date change and the new-messages divider end a group; deleted messages get no row', () => {
    const rows = buildRows(
      [
        msg('a', 1, { ts: at('2026-03-01T23:58:00') }),
        msg('b', 2, { ts: at('2026-03-02T00:01:00') }),
        msg('c', 3, { ts: at('2026-03-02T00:02:00') }),
        msg('gone', 4, { ts: at('2026-03-02T00:02:30'), deletedAt: '2026-03-02T00:03:00Z' }),
        msg('d', 5, { ts: at('2026-03-02T00:03:00') }),
      ],
      'c',
      label,
    );
    expect(shape(rows)).toEqual(['date', 'm:a', 'date', 'm:b', 'g:c', 'new', 'm:d']);
    expect(rows.find((r) => r.kind === 'new')!.id).toBe('new-d');
    expect(rows[2]!.id).toBe('day-2026-03-02');
  });

  it('the read position on the newest message gives no divider and no count', () => {
    const list = [msg('a', 1), msg('b', 2), msg('c', 3)];
    expect(shape(buildRows(list, 'c', label))).not.toContain('new');
    expect(newMessageCount(list, 'c')).toBe(0);
    expect(newMessageCount(list, 'a')).toBe(2);
    expect(newMessageCount(list, 'missing')).toBe(0);
    expect(newMessageCount(list, null)).toBe(0);
  });
});

describe('reaction and chip texts', () => {
  it.each([
    [['you'], 'you'],
    [['you', 'Bruno'], 'you and Bruno'],
    [['Ada', 'Bruno', 'you'], 'Ada, Bruno, and you'],
  ])('%j', (names, text) => expect(joinNames(names)).toBe(text));

  it('lists names and counts replies in the language in use', () => {
    expect(joinNames(['Ada', 'Bruno', 'Chen'], 'de')).toBe('Ada, Bruno und Chen');
    const tx = (phrase: string, values?: { count?: number }) =>
      ({ '{count} reply': 'eine Antwort', '{count} replies': `${values?.count} Antworten` })[phrase] ?? phrase;
    expect([replyChipText(1, tx, 'de'), replyChipText(4, tx, 'de')]).toEqual(['eine Antwort', '4 Antworten']);
  });

  it('groups reactions by emoji in order of first appearance', () => {
    expect(groupReactions([{ emoji: '🔥', memberId: 'a' }, { emoji: '👍', memberId: 'b' }, { emoji: '🔥', memberId: 'c' }])).toEqual([
      { emoji: '🔥', memberIds: ['a', 'c'] },
      { emoji: '👍', memberIds: ['b'] },
    ]);
    expect([replyChipText(1), replyChipText(3)]).toEqual(['1 reply', '3 replies']);
  });
});

describe('reaction texts in the language in use', () => {
  // Whole sentences per case: the viewer alone, one other person, several people with and without the viewer;
  // the viewer by the language's own word, names joined by its list format, the count in its plural form.
  it.each([
    ['en', [], true, 'You reacted with 🎉', '🎉 1 reaction: you'],
    ['en', ['Esi Mensah'], false, 'Esi Mensah reacted with 🎉', '🎉 1 reaction: Esi Mensah'],
    ['en', ['Ada', 'Esi Mensah'], true, 'Ada, Esi Mensah, and you reacted with 🎉', '🎉 3 reactions: Ada, Esi Mensah, and you'],
    ['de', [], true, 'Du hast mit 🎉 reagiert', '🎉 1 Reaktion: du'],
    ['de', ['Ada', 'Esi Mensah'], false, 'Ada und Esi Mensah haben mit 🎉 reagiert', '🎉 2 Reaktionen: Ada und Esi Mensah'],
    ['de', ['Ada', 'Esi Mensah'], true, 'Ada, Esi Mensah und du habt mit 🎉 reagiert', '🎉 3 Reaktionen: Ada, Esi Mensah und du'],
    ['fr', ['Esi Mensah'], false, 'Esi Mensah a réagi avec 🎉', '🎉 1 réaction : Esi Mensah'],
    ['fr', ['Ada', 'Esi Mensah'], false, 'Ada et Esi Mensah ont réagi avec 🎉', '🎉 2 réactions : Ada et Esi Mensah'],
    ['fr', ['Ada'], true, 'Ada et vous avez réagi avec 🎉', '🎉 2 réactions : Ada et vous'],
    ['ru', ['Ада', 'Бруно', 'Чен', 'Дина'], false, 'Ада, Бруно, Чен и Дина поставили реакцию 🎉', '🎉 4 реакции: Ада, Бруно, Чен и Дина'],
    ['ru', ['Ада', 'Бруно', 'Чен', 'Дина'], true, 'Ада, Бруно, Чен, Дина и вы поставили реакцию 🎉', '🎉 5 реакций: Ада, Бруно, Чен, Дина и вы'],
  ] as const)('%s: %j, the viewer too: %s', async (lang: LanguageCode, others, mine, tooltip, label) => {
    await loadLocale(lang);
    const tx = (phrase: string, values?: TextValues) => translateText(lang, phrase, values);
    expect(reactionTexts(lang, tx, '🎉', others, mine)).toEqual({ tooltip, label });
  });
});

describe('the replies under a message and the new messages below the reader, each count in its plural form', () => {
  const COUNTS = [0, 1, 2, 5, 11, 21, 101] as const;
  const LANGS = ['ar', 'pl', 'ru'] as const;
  type Lang = (typeof LANGS)[number];
  // Without the isolation marks that right-to-left text puts around each filled-in value.
  const tx = (lang: Lang) => (phrase: string, values?: TextValues) => translateText(lang, phrase, values).replace(/[\u2068\u2069]/g, '');
  const expected: Record<Lang, { replies: readonly string[]; fresh: readonly string[]; jump: readonly string[] }> = {
    ar: {
      replies: ['لا ردود', 'رد واحد', 'ردّان', '5 ردود', '11 ردًا', '21 ردًا', '101 رد'],
      fresh: ['لا رسائل جديدة', 'رسالة جديدة واحدة', 'رسالتان جديدتان', '5 رسائل جديدة', '11 رسالة جديدة', '21 رسالة جديدة', '101 رسالة جديدة'],
      jump: [
        'لا رسائل جديدة للانتقال إليها',
        'الانتقال إلى الرسالة الجديدة',
        'الانتقال إلى الرسالتين الجديدتين',
        'الانتقال إلى 5 رسائل جديدة',
        'الانتقال إلى 11 رسالة جديدة',
        'الانتقال إلى 21 رسالة جديدة',
        'الانتقال إلى 101 رسالة جديدة',
      ],
    },
    pl: {
      replies: ['0 odpowiedzi', '1 odpowiedź', '2 odpowiedzi', '5 odpowiedzi', '11 odpowiedzi', '21 odpowiedzi', '101 odpowiedzi'],
      fresh: ['0 nowych wiadomości', '1 nowa wiadomość', '2 nowe wiadomości', '5 nowych wiadomości', '11 nowych wiadomości', '21 nowych wiadomości', '101 nowych wiadomości'],
      jump: [
        'Przejdź do 0 nowych wiadomości',
        'Przejdź do 1 nowej wiadomości',
        'Przejdź do 2 nowych wiadomości',
        'Przejdź do 5 nowych wiadomości',
        'Przejdź do 11 nowych wiadomości',
        'Przejdź do 21 nowych wiadomości',
        'Przejdź do 101 nowych wiadomości',
      ],
    },
    ru: {
      replies: ['0 ответов', '1 ответ', '2 ответа', '5 ответов', '11 ответов', '21 ответ', '101 ответ'],
      fresh: ['0 новых сообщений', '1 новое сообщение', '2 новых сообщения', '5 новых сообщений', '11 новых сообщений', '21 новое сообщение', '101 новое сообщение'],
      jump: [
        'Перейти к 0 новым сообщениям',
        'Перейти к 1 новому сообщению',
        'Перейти к 2 новым сообщениям',
        'Перейти к 5 новым сообщениям',
        'Перейти к 11 новым сообщениям',
        'Перейти к 21 новому сообщению',
        'Перейти к 101 новому сообщению',
      ],
    },
  };
  it.each(LANGS.flatMap((lang) => COUNTS.map((n, i) => [lang, n, i] as const)))('%s, %d', async (lang, n, i) => {
    await loadLocale(lang);
    const fresh = freshMessagesTexts(n, tx(lang), lang);
    expect({ replies: replyChipText(n, tx(lang), lang), fresh: fresh.text, jump: fresh.label }).toEqual({
      replies: expected[lang].replies[i],
      fresh: expected[lang].fresh[i],
      jump: expected[lang].jump[i],
    });
  });
});

describe('time labels', () => {
  const now = new Date('2026-03-10T15:00:00').getTime();
  it.each([
    ['2026-03-10T09:05:00', '09:05', 'Today'],
    ['2026-03-09T23:00:00', '1 day ago', 'Yesterday'],
    ['2026-03-04T10:00:00', '6 days ago', 'Wed, Mar 4'],
    ['2026-03-03T10:00:00', 'Mar 3', 'Tue, Mar 3'],
    ['2025-12-24T10:00:00', 'Dec 24, 2025', 'Wed, Dec 24'],
  ])('%s', (iso, time, day) => {
    const ms = new Date(iso).getTime();
    expect(formatMessageTime(ms, now, 'en').replace(/\u202f/g, ' ')).toMatch(new RegExp('^' + time.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    expect(dayLabel(ms, now, 'en')).toBe(day);
  });
});

describe('a message of the last week in the language in use', () => {
  const now = new Date('2026-03-10T15:00:00').getTime();
  it.each([
    ['de', '2026-03-09T10:00:00', 'vor 1 Tag'],
    ['de', '2026-03-06T10:00:00', 'vor 4 Tagen'],
    ['ar', '2026-03-08T10:00:00', 'قبل يومين'],
    ['ru', '2026-03-05T10:00:00', '5 дней назад'],
    ['pl', '2026-03-07T10:00:00', '3 dni temu'],
  ] as const)('%s, %s: %s', (lang, iso, text) => {
    expect(formatMessageTime(new Date(iso).getTime(), now, lang)).toBe(text);
  });
});

describe('one clock for the page', () => {
  // A message of today, a task's comment or activity entry and an agent's run all show a moment of the day alike.
  it.each(['en', 'de', 'ko', 'ar', 'hi'] as const)('%s', (lang) => {
    const now = new Date('2026-03-10T15:00:00').getTime();
    for (const iso of ['2026-03-10T09:05:00', '2026-03-10T14:30:00']) {
      const ms = new Date(iso).getTime();
      expect(formatDateTime(lang, ms, TIME_SHORT)).toBe(formatMessageTime(ms, now, lang));
    }
  });
});

describe('the read position after one\'s own send', () => {
  const own = (m: { memberId: string }) => m.memberId === 'me1' || m.memberId === 'me';
  const tmp = msg('tmp_x', undefined, { memberId: 'me', bodyMd: 'hello' });
  const pending = { id: 'tmp_x', bodyMd: 'hello', previousId: 'a' };
  it.each([
    ['while the copy is listed it waits', [msg('a', 1), tmp], undefined],
    ['the server copy takes its place', [msg('a', 1), msg('s', 2, { memberId: 'me1', bodyMd: 'hello' }), msg('o', 3, { bodyMd: 'hello' })], 's'],
    ['a realtime copy that came first is taken too', [msg('a', 1), msg('s', 2, { memberId: 'me1', bodyMd: 'hello' })], 's'],
    ['after a failed send it stays before where the copy was', [msg('a', 1), msg('o', 2)], 'a'],
    ['with nothing before it, no position', [msg('o', 2)], null],
  ])('%s', (_name, messages, expected) => {
    expect(readIdAfterOwnSend(messages, pending, own)).toBe(expected);
  });
});
