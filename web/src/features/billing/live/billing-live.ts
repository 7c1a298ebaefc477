// "billing.updated" reaches the team's members after a payment, a plan change or a top-up.
import type { QueryClient } from '@tanstack/react-query';
import type { BusEvent } from '../../../shared/realtime/bus-event';
import { invalidateBilling } from '../api/billing-api';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

export function applyBillingEvent(client: QueryClient, event: BusEvent): void {
  if (event.type !== 'billing.updated' || typeof event.teamId !== 'string' || event.teamId === '') return;
  void invalidateBilling(client, event.teamId);
}

/** Listens for as long as the returned function is not called. */
export function startBillingLive(client: QueryClient, source: EventSource): () => void {
  return source.on((event) => applyBillingEvent(client, event));
}
