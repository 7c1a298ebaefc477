import { t, type TextValues } from '../i18n/translate';
import type { LanguageCode } from '../i18n/languages';

// English texts of the frame's keys that the shared dictionary does not carry yet.
const FALLBACK: Record<string, string> = {
  'ui.closeMenu': 'Close menu',
  'ui.openMenu': 'Open menu',
  'ui.admin': 'admin',
  'ui.getTidewren': 'Get Tidewren →',
  'ui.createANewWorkspace': 'Create a new workspace',
  'ui.newWorkspace': 'New workspace',
  'ui.youLlBeAdminChannelsDmsAndAgentsAreScopedToIt': "You'll be admin; channels, DMs, and agents are scoped to it.",
  'ui.sideProject': 'Side Project',
  'ui.creating': 'Creating…',
  'ui.createWorkspace': 'Create workspace',
  'ui.cancel': 'Cancel',
};

/** A keyed text, with the frame's English text for keys no dictionary has yet. */
export function tk(lang: LanguageCode, key: string, values?: TextValues): string {
  const text = t(lang, key, values);
  if (text !== key || !(key in FALLBACK)) return text;
  return t('en', FALLBACK[key]!, values);
}
