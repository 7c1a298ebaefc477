import { describe, expect, it } from 'vitest';
import { countedKey, countedPhrase } from './plural';
import { translateText } from './translate';

describe('countedPhrase and countedKey', () => {
  const forms = { one: '{count} day left', other: '{count} days left' };
  it.each([
    ['en', 1, '{count} day left'],
    ['en', 21, '{count} days left'],
    ['ja', 1, '{count} days left'],
    ['ru', 21, '{count} day left'],
    ['ru', 3, 'few\u0004{count} days left'],
    ['pl', 22, 'few\u0004{count} days left'],
    ['pl', 21, 'many\u0004{count} days left'],
    ['ar', 0, 'zero\u0004{count} days left'],
    ['ar', 2, 'two\u0004{count} days left'],
    ['ar', 101, '{count} days left'],
  ] as const)('%s with %d asks for %j', (lang, count, phrase) => {
    expect(countedPhrase(lang, count, forms)).toBe(phrase);
  });

  it('reads the English other form where a language has no sentence of its category yet', () => {
    expect(translateText('ru', countedPhrase('ru', 5, { one: 'probe {count}', other: 'probes {count}' }), { count: 5 })).toBe('probes 5');
  });

  it('picks the key of the category, else the other key', () => {
    const table = new Set(['d.one', 'd.few', 'd.other']);
    expect(countedKey('ru', 3, 'd', (k) => table.has(k))).toBe('d.few');
    expect(countedKey('ru', 5, 'd', (k) => table.has(k))).toBe('d.other');
    expect(countedKey('en', 1, 'd', (k) => table.has(k))).toBe('d.one');
  });
});
