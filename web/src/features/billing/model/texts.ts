// The billing table's texts in the UI language.
import { useMemo } from 'react';
import { billingTexts, own } from '../../../shared/i18n/dictionaries';
import { useLanguage } from '../../../shared/i18n/hooks';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { countedKey } from '../../../shared/i18n/plural';
import { fillText, type TextValues } from '../../../shared/i18n/translate';
import { formatUsd } from '../../../shared/format/intl-format';
import { formatMicroUsd } from './money';

export function billingText(lang: LanguageCode, key: string, values?: TextValues): string {
  const table = billingTexts[lang] ?? billingTexts.en;
  const text = own(table, key) ? table[key]! : own(billingTexts.en, key) ? billingTexts.en[key]! : key;
  return fillText(text, values, lang);
}

/** A counted sentence of the billing table ("billing.people.one", ".few", ...) for `count`, filled with `values`. */
export function billingCountedText(lang: LanguageCode, base: string, count: number, values: TextValues): string {
  const table = billingTexts[lang] ?? billingTexts.en;
  return billingText(lang, countedKey(lang, count, base, (key) => own(table, key)), values);
}

/** A counted sentence of the billing table ("billing.daysLeft.one", ".few", ...) for a number of days. */
export function billingDaysText(lang: LanguageCode, base: string, days: number): string {
  return billingCountedText(lang, base, days, { days });
}

/** A top-up button: whole dollars with the language's own currency sign and its place ("Top up $10", "10 $ aufladen"). */
export function topUpText(lang: LanguageCode, dollars: number): string {
  return billingText(lang, 'billing.topUp', { amount: formatUsd(lang, dollars, { minimumFractionDigits: 0, maximumFractionDigits: 0 }) });
}

/** The included credit each person brings a month, as one sentence around its amount. */
export function perSeatText(lang: LanguageCode, micro: number): string {
  return billingText(lang, 'billing.perSeat', { amount: formatMicroUsd(micro) });
}

export interface BillingTextLookup {
  (key: string, values?: TextValues): string;
  /** The counted sentence `base` for a number of days. */
  days: (base: string, days: number) => string;
  /** The counted sentence `base` for a number of things, filled in as `{count}`. */
  count: (base: string, count: number) => string;
}

export function useBillingText(): BillingTextLookup {
  const lang = useLanguage();
  // `useLanguage` re-renders on every merged chunk, so the table is read afresh each render.
  return useMemo(
    () =>
      Object.assign((key: string, values?: TextValues) => billingText(lang, key, values), {
        days: (base: string, days: number) => billingDaysText(lang, base, days),
        count: (base: string, count: number) => billingCountedText(lang, base, count, { count }),
      }),
    [lang],
  );
}
