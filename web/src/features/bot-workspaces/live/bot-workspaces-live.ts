// "bot-workspaces.updated" reaches the owner's connections after each change of a workspace or its bots.
import type { QueryClient } from '@tanstack/react-query';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { invalidateWorkspaces } from '../api/workspaces-api';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

export function applyBotWorkspacesEvent(client: QueryClient, event: BusEvent): void {
  if (event.type !== 'bot-workspaces.updated') return;
  void invalidateWorkspaces(client);
  void client.invalidateQueries({ queryKey: ['balance'] });
}

export function startBotWorkspacesLive(client: QueryClient, source: EventSource): () => void {
  return source.on((event) => applyBotWorkspacesEvent(client, event));
}
