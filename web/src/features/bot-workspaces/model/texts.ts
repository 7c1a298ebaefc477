// The bot-workspace table's texts in the UI language.
import { useMemo } from 'react';
import { dictionaries, own, workspaceTexts } from '../../../shared/i18n/dictionaries';
import { useLanguage } from '../../../shared/i18n/hooks';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { isLocaleMerged } from '../../../shared/i18n/load-locale';
import { countedKey } from '../../../shared/i18n/plural';
import { fillText, type TextValues } from '../../../shared/i18n/translate';

/** Until a language's chunk is merged, these read as that language's keyed frame texts. */
const FRAME_STAND_INS: Record<string, string> = {
  'ws.create.title': 'ui.createWorkspace',
  'ws.create': 'ui.createWorkspace',
  'ws.cancel': 'ui.cancel',
  'ws.creating': 'ui.loading',
  'ws.loading': 'ui.loading',
};

export function workspaceText(lang: LanguageCode, key: string, values?: TextValues): string {
  if (lang !== 'en' && lang !== 'ko' && !isLocaleMerged(lang) && own(FRAME_STAND_INS, key)) {
    const frame = dictionaries[lang] ?? dictionaries.en;
    const standIn = FRAME_STAND_INS[key]!;
    if (own(frame, standIn)) return frame[standIn]!;
  }
  const table = workspaceTexts[lang] ?? workspaceTexts.en;
  const text = own(table, key) ? table[key]! : own(workspaceTexts.en, key) ? workspaceTexts.en[key]! : key;
  return fillText(text, values, lang);
}

/** A counted text of the table ("ws.cores.one", ".few", ...) for `count`, filled in as `{count}`. */
export function workspaceCountedText(lang: LanguageCode, base: string, count: number): string {
  const table = workspaceTexts[lang] ?? workspaceTexts.en;
  return workspaceText(lang, countedKey(lang, count, base, (key) => own(table, key)), { count });
}

export interface WorkspaceTextLookup {
  (key: string, values?: TextValues): string;
  /** The counted text `base` for a number of things. */
  count: (base: string, count: number) => string;
}

export function useWorkspaceText(): WorkspaceTextLookup {
  const lang = useLanguage();
  // `useLanguage` re-renders on every merged chunk; the tables are read at each call.
  return useMemo(
    () =>
      Object.assign((key: string, values?: TextValues) => workspaceText(lang, key, values), {
        count: (base: string, count: number) => workspaceCountedText(lang, base, count),
      }),
    [lang],
  );
}
