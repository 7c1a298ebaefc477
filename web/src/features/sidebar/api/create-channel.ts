// A new channel under a name already made into a channel name (channelSlug); answers with its id.
import type { CreatedId } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export function createChannel(name: string): Promise<CreatedId> {
  return api.post<CreatedId>('/conversations', { kind: 'channel', name });
}
