// The bot-workspace table's texts in the UI language.
import { useCallback } from 'react';
import { dictionaries, own, workspaceTexts } from '../../../shared/i18n/dictionaries';
import { useLanguage } from '../../../shared/i18n/hooks';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { isLocaleMerged } from '../../../shared/i18n/load-locale';
import type { TextValues } from '../../../shared/i18n/translate';

/** Until a language's chunk is merged, these read as that language's keyed frame texts. */
const FRAME_STAND_INS: Record<string, string> = {
  'ws.create.title': 'ui.createWorkspace',
  'ws.create': 'ui.createWorkspace',
  'ws.cancel': 'ui.cancel',
  'ws.creating': 'ui.loading',
  'ws.loading': 'ui.loading',
};

function fill(text: string, values: TextValues | undefined): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name: string) => (values[name] === undefined || values[name] === null ? whole : String(values[name])));
}

export function workspaceText(lang: LanguageCode, key: string, values?: TextValues): string {
  if (lang !== 'en' && lang !== 'ko' && !isLocaleMerged(lang) && own(FRAME_STAND_INS, key)) {
    const frame = dictionaries[lang] ?? dictionaries.en;
    const standIn = FRAME_STAND_INS[key]!;
    if (own(frame, standIn)) return frame[standIn]!;
  }
  const table = workspaceTexts[lang] ?? workspaceTexts.en;
  const text = own(table, key) ? table[key]! : own(workspaceTexts.en, key) ? workspaceTexts.en[key]! : key;
  return fill(text, values);
}

export function useWorkspaceText(): (key: string, values?: TextValues) => string {
  const lang = useLanguage();
  // `useLanguage` re-renders on every merged chunk; the tables are read at each call.
  return useCallback((key: string, values?: TextValues) => workspaceText(lang, key, values), [lang]);
}
