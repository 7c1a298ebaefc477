// What a reader does to one message: react, edit its body, delete it. Nobody waits for these: the realtime
// events ("reaction.toggled", the message's update or deletion) bring the change into the list, and a failure
// leaves the list as it was.
import { api } from '../../../shared/api/api-client';

const enc = encodeURIComponent;

export function toggleReaction(messageId: string, emoji: string): void {
  api.post(`/messages/${enc(messageId)}/reactions`, { emoji }).catch(() => undefined);
}

export function editMessage(messageId: string, bodyMd: string): void {
  api.patch(`/messages/${enc(messageId)}`, { bodyMd }).catch(() => undefined);
}

export function deleteMessage(messageId: string): void {
  api.del(`/messages/${enc(messageId)}`).catch(() => undefined);
}
