// Translating another member's message into the UI language, on demand, with
// a bounded cache of results and one shared request per message and body.
import type { Message, TranslationAnswer } from '../../../../protocol/src/api';
import { ApiError } from '../../shared/api/api-client';
import { requestTranslation } from './api/request-translation';

export const TRANSLATION_CACHE_MAX = 500;

export type TranslationFailure = 'unavailable' | 'busy' | 'credit' | 'failed';

export type TranslationResult =
  | { ok: true; text: string; source: string; same: boolean }
  | { ok: false; reason: TranslationFailure };

/** The body's length in UTF-16 units, ".", and a 32-bit times-33 hash in base 36. */
export function bodyFingerprint(body: string): string {
  let hash = 5381;
  for (let i = 0; i < body.length; i++) hash = (Math.imul(hash, 33) + body.charCodeAt(i)) | 0;
  return `${body.length}.${(hash >>> 0).toString(36)}`;
}

export function translationKey(messageId: string, target: string, body: string): string {
  return `${messageId}|${target}|${bodyFingerprint(body)}`;
}

/** The reason a failed request is shown with. */
export function translationFailure(error: unknown): TranslationFailure {
  const code = error instanceof Error ? error.message : '';
  const status = error instanceof ApiError ? error.status : 0;
  if (code === 'translate_unavailable' || status === 404 || status === 405) return 'unavailable';
  if (code === 'translate_busy') return 'busy';
  if (code === 'translate_credit_required' || status === 402) return 'credit';
  return 'failed';
}

type MessageLike = Pick<Message, 'id' | 'memberId' | 'bodyMd'> & { deletedAt?: string | null | undefined };

/** Others' messages with a body, not deleted, and not for spectators. */
export function canTranslate(message: MessageLike, ownMemberId: string | null | undefined, spectator: boolean): boolean {
  if (spectator) return false;
  if (message.deletedAt) return false;
  if (ownMemberId && message.memberId === ownMemberId) return false;
  return typeof message.bodyMd === 'string' && message.bodyMd.trim() !== '';
}

export type TranslateRequest = (messageId: string, target: string) => Promise<unknown>;

export function createTranslator(request: TranslateRequest = requestTranslation, max = TRANSLATION_CACHE_MAX) {
  const cache = new Map<string, TranslationResult>();
  const inFlight = new Map<string, Promise<TranslationResult>>();

  async function run(key: string, message: MessageLike, target: string): Promise<TranslationResult> {
    let result: TranslationResult;
    try {
      const answer = (await request(message.id, target)) as Partial<TranslationAnswer> | null;
      if (!answer || typeof answer.text !== 'string') {
        result = { ok: false, reason: 'failed' };
      } else {
        result = {
          ok: true,
          text: answer.text,
          source: typeof answer.source === 'string' && answer.source !== '' ? answer.source : 'und',
          same: answer.same === true,
        };
        cache.set(key, result);
        while (cache.size > max) cache.delete(cache.keys().next().value!);
      }
    } catch (err) {
      result = { ok: false, reason: translationFailure(err) };
    } finally {
      inFlight.delete(key);
    }
    return result;
  }

  return {
    translate(message: MessageLike, target: string): Promise<TranslationResult> {
      const key = translationKey(message.id, target, message.bodyMd);
      const cached = cache.get(key);
      if (cached) return Promise.resolve(cached);
      const pending = inFlight.get(key);
      if (pending) return pending;
      const promise = run(key, message, target);
      inFlight.set(key, promise);
      return promise;
    },
    size: () => cache.size,
  };
}

const translator = createTranslator();

/** The page's translation of a message into a language, cached and shared while in flight. */
export function translateMessage(message: MessageLike, target: string): Promise<TranslationResult> {
  return translator.translate(message, target);
}
