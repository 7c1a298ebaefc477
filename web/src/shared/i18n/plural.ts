import type { LanguageCode } from './languages';
import { PHRASE_CONTEXT_END } from './translate';

const rules = new Map<LanguageCode, Intl.PluralRules>();

function ruleOf(lang: LanguageCode): Intl.PluralRules {
  let rule = rules.get(lang);
  if (!rule) {
    rule = new Intl.PluralRules(lang);
    rules.set(lang, rule);
  }
  return rule;
}

/** The English forms of a counted sentence: the one form (a single thing) and the other form (any other count). */
export interface CountedForms {
  one: string;
  other: string;
}

/**
 * The phrase of a counted sentence for `count` in the language: the English one or other form, and for the
 * categories English lacks (Arabic's zero and two; few and many of Polish, Russian, Ukrainian) the other form
 * marked with its category ("few\u0004{count} days left"), which that language's phrase table translates as a
 * sentence of its own. A language without its translation reads the English other form.
 */
export function countedPhrase(lang: LanguageCode, count: number, forms: CountedForms): string {
  const category = ruleOf(lang).select(count);
  if (category === 'one') return forms.one;
  if (category === 'other') return forms.other;
  return category + PHRASE_CONTEXT_END + forms.other;
}

/**
 * The key of a counted keyed text for `count`: `base` followed by the language's category ("billing.daysLeft.few"),
 * or `base.other` when the table has no such key.
 */
export function countedKey(lang: LanguageCode, count: number, base: string, has: (key: string) => boolean): string {
  const key = `${base}.${ruleOf(lang).select(count)}`;
  return has(key) ? key : `${base}.other`;
}

/** The categories the language's whole counts fall into (the forms its tables must word). */
export function wholeCountCategories(lang: LanguageCode): Intl.LDMLPluralRule[] {
  const rule = ruleOf(lang);
  return rule.resolvedOptions().pluralCategories.filter((category) => {
    for (let n = 0; n <= 200; n++) if (rule.select(n) === category) return true;
    return false;
  });
}
