// One message's body translated by the server into a target language.
import type { TranslationAnswer } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export function requestTranslation(messageId: string, target: string): Promise<TranslationAnswer> {
  return api.post<TranslationAnswer>(`/messages/${encodeURIComponent(messageId)}/translate`, { target });
}
