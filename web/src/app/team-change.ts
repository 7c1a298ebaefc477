// What the page does when the signed-in user's current team changes under it (a switch on the rail, a team
// joined or created, a team the user was removed from): nothing of the team left is drawn again. Its cached
// answers are dropped in the same step that brings in the new user record, and a screen opened in it gives
// way to the home address, which opens the new team's first channel.
import { hashKey, type QueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { Location } from 'react-router';
import type { MeAnswer } from '../../../protocol/src/api';
import { isMessagesKey } from '../features/conversations';
import { meQueryOptions } from '../shared/session/session-queries';

const teamOf = (me: unknown): string | undefined => {
  const id = (me as MeAnswer | null | undefined)?.workspaceId;
  return typeof id === 'string' && id !== '' ? id : undefined;
};

/**
 * Watches the cached user record: once its team is another than before, every other cached answer except the
 * message lists (keyed per conversation, and read only by a screen of their own conversation) is dropped and
 * fetched again where a screen shows it, and `onLeave` runs. This happens inside the cache's update of the
 * record, so the screens see the new record and the dropped answers together and never draw the new team's
 * name over the old team's lists; a fetch still on its way for the old team is cancelled with its answer.
 * Answers the function that stops watching.
 */
export function dropAnswersOfTeamLeft(client: QueryClient, onLeave: () => void): () => void {
  const meHash = hashKey(meQueryOptions().queryKey);
  let team = teamOf(client.getQueryData(meQueryOptions().queryKey));
  return client.getQueryCache().subscribe((event) => {
    if (event.type !== 'updated' || event.query.queryHash !== meHash) return;
    const now = teamOf(event.query.state.data);
    if (now === team) return;
    const left = team;
    team = now;
    if (left === undefined) return;
    onLeave();
    void client.resetQueries({ predicate: (q) => q.queryHash !== meHash && !isMessagesKey(q.queryKey) });
  });
}

/**
 * The location the routes draw: the current one, except while it was entered in a team the user has left,
 * when it is the home address until the page has moved there (`leaving` is then true). A screen of the
 * team left is so never drawn under the new team, also not for the frames before the move is drawn.
 */
export function useLocationOfTeam(location: Location, team: string | undefined, teamScreen: boolean): { location: Location | '/'; leaving: boolean } {
  const [entered, setEntered] = useState({ key: location.key, team });
  let enteredTeam = entered.team;
  if (entered.key !== location.key || (entered.team === undefined && team !== undefined)) {
    // A new location belongs to the team it is entered in (and one entered before any team, to the first).
    setEntered({ key: location.key, team });
    enteredTeam = team;
  }
  const leaving = teamScreen && enteredTeam !== undefined && team !== undefined && team !== enteredTeam;
  return { location: leaving ? '/' : location, leaving };
}
