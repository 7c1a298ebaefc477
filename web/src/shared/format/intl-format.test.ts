import { describe, expect, it } from 'vitest';
import { DAY_MONTH, dateTimeFormat, formatDateTime, formatSeconds, formatUsdAmount, intlLocale, numberFormat } from './intl-format';

describe('formats in the language in use', () => {
  it('gives Intl United States English for "en" and the code itself for the others', () => {
    expect(['en', 'de', 'zh-TW', 'fil', 'en-GB'].map(intlLocale)).toEqual(['en-US', 'de', 'zh-TW', 'fil', 'en-GB']);
  });

  it('makes one formatter per language and options, and a new one for either changed', () => {
    expect(dateTimeFormat('de', DAY_MONTH)).toBe(dateTimeFormat('de', { month: 'short', day: 'numeric' }));
    expect(dateTimeFormat('fr', DAY_MONTH)).not.toBe(dateTimeFormat('de', DAY_MONTH));
    expect(dateTimeFormat('de', { month: 'long' })).not.toBe(dateTimeFormat('de', DAY_MONTH));
    expect(numberFormat('ja')).toBe(numberFormat('ja'));
  });

  const moment = Date.UTC(2026, 0, 3, 12, 0, 0);
  it.each([
    ['en', 'Jan 3'],
    ['de', '3. Jan.'],
    ['ja', '1月3日'],
    ['ko', '1월 3일'],
  ] as const)('a day and month in %s reads %s', (lang, text) => {
    expect(formatDateTime(lang, moment, { ...DAY_MONTH, timeZone: 'UTC' })).toBe(text);
  });

  it('takes epoch milliseconds, a date or an ISO text alike, and gives nothing for a moment that does not parse', () => {
    const options = { ...DAY_MONTH, timeZone: 'UTC' };
    const iso = new Date(moment).toISOString();
    expect(formatDateTime('fr', iso, options)).toBe(formatDateTime('fr', moment, options));
    expect(formatDateTime('fr', new Date(moment), options)).toBe(formatDateTime('fr', moment, options));
    expect(formatDateTime('fr', 'not a time', options)).toBe('');
    expect(formatDateTime('fr', Number.NaN, options)).toBe('');
  });

  it.each([
    ['en', 0, '$0'],
    ['en', 0.004, '<$0.01'],
    ['en', 12.5, '$12.50'],
    ['en', 1234.5, '$1,234.50'],
    ['en', null, '$0'],
    ['de', 12.5, '12,50\u00a0$'],
    ['ja', 12.5, '$12.50'],
  ] as const)('money in %s: %j dollars read %s', (lang, dollars, text) => {
    expect(formatUsdAmount(lang, dollars)).toBe(text);
  });
});

describe('a length in seconds', () => {
  // English keeps its "12s"; the other languages write their own short unit, Hindi and Thai the whole word
  // (Hindi's short "से॰" reads as the word "from").
  it.each([
    ['en', '12s'],
    ['de', '12 Sek.'],
    ['ru', '12 с'],
    ['ar', '12 ث'],
    ['ja', '12 秒'],
    ['hi', '12 सेकंड'],
    ['th', '12 วินาที'],
  ] as const)('%s: %s', (lang, text) => {
    expect(formatSeconds(lang, 12)).toBe(text);
  });
});
