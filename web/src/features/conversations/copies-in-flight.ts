// The optimistic copies whose sends are still waiting for the server's answer. The server announces a new
// message to every screen of the conversation, the sender's too, as it stores it; that announcement can be
// drawn before the answer to the send is handled, and the list would then show the message twice (as itself
// and as its copy) until the answer came. The sender's own announced message takes its copy's place instead.
import type { QueryClient } from '@tanstack/react-query';
import type { Message } from '../../../../protocol/src/api';

interface CopyInFlight {
  id: string;
  bodyMd: string;
  parentId: string | null;
  attachmentKeys: string;
}

const inFlight = new WeakMap<QueryClient, Map<string, CopyInFlight[]>>();

function attachmentKeys(message: Pick<Message, 'attachmentsJson'>): string {
  return JSON.stringify((message.attachmentsJson ?? []).map((a) => a.key));
}

/** Notes a copy put into the list `listId` (its key as text) while its send is out; the answer ends it. */
export function copyInFlight(queryClient: QueryClient, listId: string, copy: Message): () => void {
  let lists = inFlight.get(queryClient);
  if (!lists) inFlight.set(queryClient, (lists = new Map()));
  const entry: CopyInFlight = { id: copy.id, bodyMd: copy.bodyMd, parentId: copy.parentId ?? null, attachmentKeys: attachmentKeys(copy) };
  const list = lists.get(listId) ?? [];
  lists.set(listId, [...list, entry]);
  return () => forget(queryClient, listId, copy.id);
}

function forget(queryClient: QueryClient, listId: string, copyId: string): void {
  const lists = inFlight.get(queryClient);
  const list = lists?.get(listId);
  if (!lists || !list) return;
  const rest = list.filter((c) => c.id !== copyId);
  if (rest.length > 0) lists.set(listId, rest);
  else lists.delete(listId);
}

/**
 * The copy in the list `listId` that the user's own newly announced `message` stands for (the oldest one with
 * its text, thread and files), taken off the copies in flight; undefined when there is none.
 */
export function takeCopyFor(queryClient: QueryClient, listId: string, message: Message): string | undefined {
  const list = inFlight.get(queryClient)?.get(listId);
  if (!list) return undefined;
  const keys = attachmentKeys(message);
  const parentId = message.parentId ?? null;
  const copy = list.find((c) => c.bodyMd === message.bodyMd && c.parentId === parentId && c.attachmentKeys === keys);
  if (!copy) return undefined;
  forget(queryClient, listId, copy.id);
  return copy.id;
}
