// The page-wide live refreshes of the account screens: team billing and the person's bot workspaces.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { startBillingLive } from '../features/billing/live/billing-live';
import { startBotWorkspacesLive } from '../features/bot-workspaces/live/bot-workspaces-live';
import { bus as pageBus } from '../shared/realtime/bus';
import type { BusEvent } from '../shared/realtime/bus-event';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

/** Reads billing and bot workspaces again when the server says they changed, for as long as the page runs. */
export function useAccountLive(source: EventSource = pageBus): void {
  const client = useQueryClient();
  useEffect(() => {
    const offs = [startBillingLive(client, source), startBotWorkspacesLive(client, source)];
    return () => offs.forEach((off) => off());
  }, [client, source]);
}
