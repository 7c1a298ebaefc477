import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  activeStatus,
  codePoints,
  expiryOfChoice,
  expiryRedrawDelay,
  firstDayOfWeek,
  STATUS_EXPIRY_CHOICES,
  STATUS_EXPIRY_MAX_MS,
  statusLabel,
  validateStatus,
  type StatusFields,
} from './status-model';

const NOW = Date.UTC(2026, 4, 10, 12, 0);
const FAMILY = '👨‍👩‍👧‍👦'; // 7 code points, 11 UTF-16 units

describe('validateStatus', () => {
  it.each<[string, string, string, number | null, 'ok' | 'invalid_status' | 'invalid_status_expiry']>([
    ['100 astral emoji as text (200 UTF-16 units)', '', '😀'.repeat(100), null, 'ok'],
    ['101 code points of text', '', '😀'.repeat(101), null, 'invalid_status'],
    ['a family emoji of 7 code points', FAMILY, 'Home', null, 'ok'],
    ['32 code points of emoji', '😀'.repeat(32), '', null, 'ok'],
    ['33 code points of emoji', '😀'.repeat(33), '', null, 'invalid_status'],
    ['two emoji separated by a space', '🎉 🎉', '', null, 'invalid_status'],
    ['an emoji with a tab inside', '🎉\t🎉', '', null, 'invalid_status'],
    ['surrounding white space is trimmed, not refused', '  🎉  ', '  Launch  ', null, 'ok'],
    ['a line break in the text', '', 'one\ntwo', null, 'invalid_status'],
    ['a line separator in the text', '', 'one\u2028two', null, 'invalid_status'],
    ['a C1 control character in the text', '', 'one\u0085two', null, 'invalid_status'],
    ['a control character in the emoji', '\u0007', '', null, 'invalid_status'],
    ['an expiry one millisecond ahead', '🎉', '', NOW + 1, 'ok'],
    ['an expiry now', '🎉', '', NOW, 'invalid_status_expiry'],
    ['an expiry in the past', '🎉', '', NOW - 60_000, 'invalid_status_expiry'],
    ['an expiry 365 days ahead', '🎉', '', NOW + STATUS_EXPIRY_MAX_MS, 'ok'],
    ['an expiry 365 days and 1 ms ahead', '🎉', '', NOW + STATUS_EXPIRY_MAX_MS + 1, 'invalid_status_expiry'],
    ['an expiry that is not a time', '🎉', '', Number.NaN, 'invalid_status_expiry'],
    ['empty emoji and text with an expiry in the past still clear', '', '  ', NOW - 1, 'ok'],
  ])('%s', (_name, emoji, text, expiry, outcome) => {
    const result = validateStatus(emoji, text, expiry, NOW);
    if (outcome === 'ok') expect(result.ok).toBe(true);
    else expect(result).toEqual({ ok: false, error: outcome });
  });

  it('sends the trimmed parts, null for the empty one, and the expiry as ISO text', () => {
    expect(validateStatus('  🎉 ', ' Launch day ', NOW + 3_600_000, NOW)).toEqual({
      ok: true,
      change: { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: new Date(NOW + 3_600_000).toISOString() },
    });
    expect(validateStatus('', 'Away', null, NOW)).toEqual({ ok: true, change: { statusEmoji: null, statusText: 'Away', statusExpiresAt: null } });
  });

  it('an empty emoji and text with the expiry "1 hour" save a cleared status', () => {
    expect(validateStatus('', '', NOW + 3_600_000, NOW)).toEqual({ ok: true, change: { statusEmoji: null, statusText: null, statusExpiresAt: null } });
  });

  it('counts code points, not UTF-16 units', () => {
    expect(codePoints('😀'.repeat(100))).toBe(100);
    expect(codePoints(FAMILY)).toBe(7);
  });
});

describe('activeStatus', () => {
  it.each<[string, StatusFields, ReturnType<typeof activeStatus>]>([
    ['emoji and text', { statusEmoji: ' 🎉 ', statusText: ' Launch ', statusExpiresAt: null }, { emoji: '🎉', text: 'Launch', expiresAt: null }],
    ['text only', { statusEmoji: '  ', statusText: 'Away', statusExpiresAt: null }, { emoji: null, text: 'Away', expiresAt: null }],
    ['nothing', { statusEmoji: ' ', statusText: '', statusExpiresAt: null }, null],
    ['an expiry ahead', { statusEmoji: '🎉', statusText: null, statusExpiresAt: new Date(NOW + 1000).toISOString() }, { emoji: '🎉', text: null, expiresAt: NOW + 1000 }],
    ['an expiry reached', { statusEmoji: '🎉', statusText: null, statusExpiresAt: new Date(NOW).toISOString() }, null],
    ['an expiry that is not a time', { statusEmoji: '🎉', statusText: null, statusExpiresAt: 'soon' }, null],
  ])('%s', (_name, user, expected) => {
    expect(activeStatus(user, NOW)).toEqual(expected);
  });
});

describe('statusLabel', () => {
  const tx = (phrase: string, values?: Record<string, string>) => phrase.replace(/\{(\w+)\}/g, (w, n: string) => values?.[n] ?? w);
  const local = (h: number, m = 0, dayOffset = 0) => new Date(2026, 4, 10 + dayOffset, h, m).toISOString();
  const noon = new Date(2026, 4, 10, 12, 0).getTime();
  it.each<[string, StatusFields, RegExp | null]>([
    ['no expiry', { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: null }, /^Status: 🎉 Launch day$/],
    ['clears later today', { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: local(17, 30) }, /^Status: 🎉 Launch day, clears at \S*5:30/],
    ['clears on another day', { statusEmoji: null, statusText: 'Away', statusExpiresAt: local(9, 0, 2) }, /^Status: Away, clears Tue, May 12, \S*9:00/],
    ['expired', { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: local(11, 59) }, null],
  ])('%s', (_name, status, label) => {
    const text = statusLabel(status, noon, 'en', tx);
    if (label === null) expect(text).toBeNull();
    else expect(text).toMatch(label);
  });

  it('formats each language in its own way on every call without making its formatters again', () => {
    const status = { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: local(17, 30) };
    const later = { statusEmoji: null, statusText: 'Away', statusExpiresAt: local(9, 0, 2) };
    const labels = () => [statusLabel(status, noon, 'en', tx), statusLabel(status, noon, 'de', tx), statusLabel(later, noon, 'de', tx)];
    const first = labels();
    expect(first[0]).toMatch(/clears at \S*5:30/);
    expect(first[1]).toMatch(/clears at 17:30/);
    expect(first[2]).toMatch(/clears Di\., 12\. Mai/);
    const made = vi.spyOn(Intl, 'DateTimeFormat');
    try {
      for (let i = 0; i < 3; i++) expect(labels()).toEqual(first);
      expect(made).not.toHaveBeenCalled();
    } finally {
      made.mockRestore();
    }
  });
});

describe('STATUS_EXPIRY_CHOICES and their expiry', () => {
  // A fixed zone far from UTC, so that "local midnight" differs from UTC midnight.
  const zone = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = 'Asia/Seoul';
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it('lists the choices in their order', () => {
    expect(STATUS_EXPIRY_CHOICES.map((c) => c.label)).toEqual(["Don't clear", '30 minutes', '1 hour', '4 hours', 'Today', 'This week']);
  });

  // Wednesday 2026-05-13 15:20 in Seoul; computed inside each test, once the zone is set.
  const wednesday = () => new Date(2026, 4, 13, 15, 20).getTime();
  const midnight = (d: number) => () => new Date(2026, 4, d).getTime();
  const later = (minutes: number) => () => wednesday() + minutes * 60_000;

  it.each<[string, Parameters<typeof expiryOfChoice>[0], number, (() => number) | null]>([
    ['never', 'never', 0, null],
    ['30 minutes', '30m', 0, later(30)],
    ['1 hour', '1h', 0, later(60)],
    ['4 hours', '4h', 0, later(240)],
    ['today: the next local midnight', 'today', 0, midnight(14)],
    ['this week, weeks from Sunday', 'week', 0, midnight(17)],
    ['this week, weeks from Monday', 'week', 1, midnight(18)],
    ['this week, weeks from Saturday', 'week', 6, midnight(16)],
  ])('%s', (_name, choice, firstDay, expected) => {
    vi.setSystemTime(wednesday());
    const at = expiryOfChoice(choice, Date.now(), null, firstDay);
    expect(at).toBe(expected === null ? null : expected());
    // Local midnight in Seoul is 15:00 UTC the day before.
    if (choice === 'today') expect(new Date(at!).toISOString()).toBe('2026-05-13T15:00:00.000Z');
  });

  it('"This week" chosen on the first day of the week clears 7 days ahead at midnight', () => {
    vi.setSystemTime(new Date(2026, 4, 11, 9, 0).getTime());
    expect(expiryOfChoice('week', Date.now(), null, 1)).toBe(midnight(18)());
    expect(expiryOfChoice('week', Date.now(), null, firstDayOfWeek('en-GB'))).toBe(midnight(18)());
  });

  it('"keep" keeps the current expiry', () => {
    expect(expiryOfChoice('keep', wednesday(), wednesday() + 5000, 0)).toBe(wednesday() + 5000);
  });

  it('takes the first day of the week from the locale, Sunday when it says none', () => {
    expect(firstDayOfWeek('en-US')).toBe(0);
    expect(firstDayOfWeek('en-GB')).toBe(1);
    expect(firstDayOfWeek('not a locale!')).toBe(0);
  });
});

describe('expiryRedrawDelay', () => {
  it.each([
    ['no expiry', null, null],
    ['already past', NOW - 1, null],
    ['right now', NOW, null],
    ['1 ms ahead', NOW + 1, 51],
    ['the longest timer ahead', NOW + 2 ** 31 - 1, 2 ** 31 - 1 + 50],
    ['beyond the longest timer', NOW + 2 ** 31, null],
  ] as const)('%s', (_name, expiry, delay) => {
    expect(expiryRedrawDelay(expiry, NOW)).toBe(delay);
  });
});
