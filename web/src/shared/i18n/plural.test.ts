import { describe, expect, it } from 'vitest';
import { pluralForm } from './plural';
import { t } from './translate';

describe('pluralForm', () => {
  const forms = { one: '{count} member', other: '{count} members' };
  it.each([
    ['en', 1, '{count} member'],
    ['en', 0, '{count} members'],
    ['en', 2, '{count} members'],
    // Korean has no singular: every count takes the other form.
    ['ko', 1, '{count} members'],
    // A language's category without its own form falls back to the other form.
    ['ar', 2, '{count} members'],
  ] as const)('%s with %d picks %s', (lang, count, form) => {
    expect(pluralForm(lang, count, forms)).toBe(form);
  });

  it('picks a whole form that is then filled like any text', () => {
    expect(t('en', pluralForm('en', 3, forms), { count: 3 })).toBe('3 members');
  });
});
