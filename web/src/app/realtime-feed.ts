// The wiring of the realtime bus to the features' short-lived stores:
// presence and typing to the members feature, agent runs to the thread feature.
import { useEffect } from 'react';
import { applyPresenceEvent } from '../features/members/presence-live';
import { presenceStore, startPresenceTimers } from '../features/members/presence-store';
import { applyAgentRunEvent } from '../features/thread/agent-runs-live';
import { agentRunsStore, startAgentRunsTimers } from '../features/thread/agent-runs-store';
import { bus } from '../shared/realtime/bus';
import type { BusEvent } from '../shared/realtime/bus-event';

/** Applies one bus event to the page's stores; events of other kinds are ignored. */
export function applyFeedEvent(event: BusEvent, now: () => number = Date.now): void {
  applyPresenceEvent(presenceStore, event);
  applyAgentRunEvent(agentRunsStore, event, now);
}

let timersStarted = false;

/** Starts the page stores' pruning timers once; each runs while its store holds something to prune. */
export function ensureUiStoreTimers(): void {
  if (timersStarted) return;
  timersStarted = true;
  startPresenceTimers(presenceStore);
  startAgentRunsTimers(agentRunsStore);
}

/** Listens to the page's bus for as long as the calling component is mounted. */
export function useRealtimeFeed(): void {
  useEffect(() => {
    ensureUiStoreTimers();
    return bus.on((event) => applyFeedEvent(event));
  }, []);
}
