// The realtime events the presence store follows: "presence.update" and "typing".
import type { StoreApi } from 'zustand/vanilla';
import type { BusEvent } from '../../shared/realtime/bus-event';
import type { PresenceStore } from './presence-store';

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** Applies one bus event to the store; events of other kinds, or without the ids they need, are ignored. */
export function applyPresenceEvent(store: StoreApi<PresenceStore>, event: BusEvent): void {
  const state = store.getState();
  switch (event.type) {
    case 'presence.update': {
      const memberId = text(event.memberId);
      if (memberId !== null) state.setPresence(memberId, text(event.status));
      return;
    }
    case 'typing': {
      const conversationId = text(event.conversationId);
      const memberId = text(event.memberId);
      if (conversationId !== null && memberId !== null) state.touchTyping(conversationId, memberId);
      return;
    }
  }
}
