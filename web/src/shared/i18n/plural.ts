import type { LanguageCode } from './languages';

/** Whole-sentence forms of one text by plural category; `other` is the form every language has. */
export type PluralForms = { other: string } & Partial<Record<Intl.LDMLPluralRule, string>>;

const rules = new Map<LanguageCode, Intl.PluralRules>();

/**
 * The form of a counted sentence the language uses for `count`: each form is a whole sentence (or a whole
 * phrase key), never an ending added in code, so every language can give each of its forms its own words.
 */
export function pluralForm(lang: LanguageCode, count: number, forms: PluralForms): string {
  let rule = rules.get(lang);
  if (!rule) {
    rule = new Intl.PluralRules(lang);
    rules.set(lang, rule);
  }
  return forms[rule.select(count)] ?? forms.other;
}
