// Every conversation of the list is subscribed to again whenever the list changes, so the server holds a
// subscription for each one the member has (a new one included) whatever happened to the connection.
// On a busy team the list changes with every batch of messages, and every screen part that reads the list
// would send the whole round again: the rounds are shared by all readers of one query cache, one per list
// object, and while the list keeps changing they go out at most once per short while, for the newest list.
import type { QueryClient } from '@tanstack/react-query';
import type { ConversationList } from '../../../../protocol/src/api';
import type { FrameSchedule } from './live-batch';

/** The least time between two rounds of subscribes while the list keeps changing. */
export const SUBSCRIBE_SPACING_MS = 250;

export interface SubscribeRound {
  send: (conversationId: string) => void;
  schedule: FrameSchedule;
  now: () => number;
  delay: (run: () => void, ms: number) => void;
}

interface Rounds {
  /** The list the last round went out for. */
  sentFor: ConversationList | undefined;
  /** The newest list, waiting for its round. */
  waiting: ConversationList | undefined;
  scheduled: boolean;
  lastAt: number;
}

const rounds = new WeakMap<QueryClient, Rounds>();

/** Asks for a round of subscribes for `list`: one per list object, spaced while the list changes. */
export function subscribeAllOf(queryClient: QueryClient, list: ConversationList | undefined, deps: SubscribeRound): void {
  if (!list) return;
  let r = rounds.get(queryClient);
  if (!r) rounds.set(queryClient, (r = { sentFor: undefined, waiting: undefined, scheduled: false, lastAt: Number.NEGATIVE_INFINITY }));
  const state = r;
  if (list === state.sentFor && !state.scheduled) return;
  state.waiting = list;
  if (state.scheduled) return;
  state.scheduled = true;
  const go = () => {
    state.scheduled = false;
    const next = state.waiting;
    state.waiting = undefined;
    if (!next || next === state.sentFor) return;
    state.sentFor = next;
    state.lastAt = deps.now();
    for (const c of next.conversations ?? []) deps.send(c.id);
  };
  const wait = state.lastAt + SUBSCRIBE_SPACING_MS - deps.now();
  // The round goes out with the next frame, for the list as it then stands; soon after the last one, at
  // the end of the spacing.
  if (wait > 0) deps.delay(() => deps.schedule(go), wait);
  else deps.schedule(go);
}
