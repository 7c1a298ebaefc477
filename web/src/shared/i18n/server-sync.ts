import { api } from '../api/api-client';
import { getLanguagePreference, LANGUAGE_DIRTY_KEY, setLanguagePreference } from './language-state';
import { isLanguageCode, type LanguagePreference } from './languages';

type ServerLanguage = LanguagePreference | null;

const callbacks = new Set<(language: LanguagePreference) => void>();

export function onServerLanguage(fn: (language: LanguagePreference) => void): () => void {
  callbacks.add(fn);
  return () => {
    callbacks.delete(fn);
  };
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function setDirty(dirty: boolean): void {
  try {
    if (dirty) storage()?.setItem(LANGUAGE_DIRTY_KEY, '1');
    else storage()?.removeItem(LANGUAGE_DIRTY_KEY);
  } catch {
    // Storage failures leave the mark as it was.
  }
}

function isDirty(): boolean {
  try {
    return storage()?.getItem(LANGUAGE_DIRTY_KEY) === '1';
  } catch {
    return false;
  }
}

/** Sends the choice to the account; a failure keeps the dirty mark for the next sync. */
export async function postLanguage(language: LanguagePreference): Promise<boolean> {
  try {
    await api.post('/me/language', { language });
  } catch {
    return false;
  }
  setDirty(false);
  for (const fn of [...callbacks]) {
    try {
      fn(language);
    } catch (err) {
      console.error(err);
    }
  }
  return true;
}

/** The picker's change: store, mark as not yet on the server, send. */
export function chooseLanguage(language: LanguagePreference): Promise<boolean> {
  setLanguagePreference(language);
  setDirty(true);
  return postLanguage(getLanguagePreference());
}

export type ReconcileAction = 'none' | 'settle' | 'push' | 'apply';

/** What to do with the server's value (undefined = missing), the dirty mark and the local choice. */
export function reconcileLanguage(server: ServerLanguage | undefined, dirty: boolean, local: LanguagePreference): ReconcileAction {
  if (server === undefined) return 'none';
  if (dirty) return server === local ? 'settle' : 'push';
  if (server === null) return local === 'system' ? 'none' : 'push';
  return server === local ? 'none' : 'apply';
}

function serverValue(raw: unknown): ServerLanguage | undefined {
  if (raw === null) return null;
  if (raw === 'system' || isLanguageCode(raw)) return raw;
  return undefined;
}

/** Brings the device and the account in step; runs when the signed-in user or their language changes. */
export async function syncLanguageWithServer(raw: unknown): Promise<ReconcileAction> {
  const server = serverValue(raw);
  const local = getLanguagePreference();
  const action = reconcileLanguage(server, isDirty(), local);
  if (action === 'settle') setDirty(false);
  else if (action === 'push') await postLanguage(local);
  else if (action === 'apply' && server) setLanguagePreference(server);
  return action;
}
