// The billing table's texts in the UI language.
import { useCallback } from 'react';
import { billingTexts, own } from '../../../shared/i18n/dictionaries';
import { useLanguage } from '../../../shared/i18n/hooks';
import type { LanguageCode } from '../../../shared/i18n/languages';
import type { TextValues } from '../../../shared/i18n/translate';

export function billingText(lang: LanguageCode, key: string, values?: TextValues): string {
  const table = billingTexts[lang] ?? billingTexts.en;
  const text = own(table, key) ? table[key]! : own(billingTexts.en, key) ? billingTexts.en[key]! : key;
  if (!values) return text;
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name: string) => (values[name] === undefined || values[name] === null ? whole : String(values[name])));
}

export function useBillingText(): (key: string, values?: TextValues) => string {
  const lang = useLanguage();
  // `useLanguage` re-renders on every merged chunk, so the table is read afresh each render.
  return useCallback((key: string, values?: TextValues) => billingText(lang, key, values), [lang]);
}
