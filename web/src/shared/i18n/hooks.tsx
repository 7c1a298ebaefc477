import { Fragment, useCallback, useSyncExternalStore, type ReactNode } from 'react';
import { getDictionaryVersion, getLanguagePreference, resolvedLanguage, subscribeLanguage } from './language-state';
import type { LanguageCode, LanguagePreference } from './languages';
import { t, translateText, type TextValues } from './translate';

// The snapshot changes with the language and with every merged chunk, so a
// merge re-renders the screens even when the language stays the same. The
// text is made again only when the language, the preference or the version changed: every row of a
// list reads it at each of its renders.
let last: { lang: string; preference: string; version: number; text: string } | null = null;
const snapshot = () => {
  const lang = resolvedLanguage();
  const preference = getLanguagePreference();
  const version = getDictionaryVersion();
  if (!last || last.lang !== lang || last.preference !== preference || last.version !== version) {
    last = { lang, preference, version, text: `${lang}|${preference}|${version}` };
  }
  return last.text;
};

function useLanguageSnapshot(): string {
  return useSyncExternalStore(subscribeLanguage, snapshot, snapshot);
}

export function useLanguage(): LanguageCode {
  useLanguageSnapshot();
  return resolvedLanguage();
}

export function useLanguagePreference(): LanguagePreference {
  useLanguageSnapshot();
  return getLanguagePreference();
}

/** `t` bound to the current language, for keyed texts. */
export function useT(): (key: string, values?: TextValues) => string {
  const version = useLanguageSnapshot();
  const lang = resolvedLanguage();
  // A new dictionary chunk (a new `version`) gives a new function, as in `useTx`.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  return useCallback((key: string, values?: TextValues) => t(lang, key, values), [lang, version]);
}

export function useTx(): (phrase: string, values?: TextValues) => string {
  const version = useLanguageSnapshot();
  const lang = resolvedLanguage();
  // `version` counts dictionary loads: a new chunk must give a new function, so memoised texts are looked up again.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  return useCallback((phrase: string, values?: TextValues) => translateText(lang, phrase, values), [lang, version]);
}

/** A phrase whose placeholders may be elements: each "{name}" with an element given is replaced by it. */
export function useTxRich(): (phrase: string, elements: Record<string, ReactNode>, values?: TextValues) => ReactNode {
  const version = useLanguageSnapshot();
  const lang = resolvedLanguage();
  return useCallback(
    (phrase: string, elements: Record<string, ReactNode>, values?: TextValues) => {
      const text = translateText(lang, phrase, values);
      const parts = text.split(/(\{[A-Za-z]+\})/);
      return (
        <>
          {parts.map((part, i) => {
            const name = /^\{([A-Za-z]+)\}$/.exec(part)?.[1];
            if (name !== undefined && Object.prototype.hasOwnProperty.call(elements, name)) {
              return <Fragment key={i}>{elements[name]}</Fragment>;
            }
            return part === '' ? null : <Fragment key={i}>{part}</Fragment>;
          })}
        </>
      );
    },
    // A new dictionary chunk (a new `version`) gives a new function, as in `useTx`.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
    [lang, version],
  );
}
