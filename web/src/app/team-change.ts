// What the page does when the signed-in user's current team changes under it (a switch on the rail, a team
// joined or created, a team the user was removed from): nothing of the team left is drawn again. Its cached
// answers are dropped in the same step that brings in the new user record, and a screen opened in it gives
// way to the home address, which opens the new team's first channel.
import { hashKey, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useNavigate, type Location } from 'react-router';
import type { MeAnswer } from '../../../protocol/src/api';
import { isMessagesKey } from '../features/conversations';
import { paneStore } from '../shared/panes/pane-store';
import { bus } from '../shared/realtime/bus';
import { meQueryOptions } from '../shared/session/session-queries';
import { loadingShowsFrame } from './gates';

/** The current team of a user record; undefined for none. */
export const teamOf = (me: unknown): string | undefined => {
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
function useLocationOfTeam(location: Location, team: string | undefined, teamScreen: boolean): { location: Location | '/'; leaving: boolean } {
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

/** What else belongs to the team left: its realtime events stop at once (the connection opens again for the new record), its panes close. */
function leaveTeam(): void {
  bus.disconnect();
  const panes = paneStore.getState();
  panes.closeDetails();
  panes.closeThread();
}

/**
 * The root's part in a change of team: drops the team left's answers as the new record comes in, and
 * answers the location the routes draw, sending the page home when it was opened in the team left.
 */
export function useScreensOfTeam(location: Location, team: string | undefined): Location | '/' {
  const client = useQueryClient();
  const navigate = useNavigate();
  useEffect(() => dropAnswersOfTeamLeft(client, leaveTeam), [client]);
  // Only the frame's screens belong to a team; sign-in, invitations and team creation move on by themselves.
  const routed = useLocationOfTeam(location, team, loadingShowsFrame(location.pathname));
  useEffect(() => {
    if (routed.leaving) navigate('/', { replace: true });
  }, [routed.leaving, navigate]);
  return routed.location;
}
