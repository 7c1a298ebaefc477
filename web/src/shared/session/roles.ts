// What the signed-in person may do in the current workspace, read from the "me" record.
import type { MeAnswer } from '../../../../protocol/src/api';

/** The viewer's role in the current workspace, when there is one. */
export function currentRole(me: MeAnswer | null | undefined): string | null {
  if (!me) return null;
  return me.workspaces?.find((w) => w.id === me.workspaceId)?.role ?? null;
}

/** The right to write on the work screens: a role that is not "guest", and not a spectator. */
export function canManageBots(me: MeAnswer | null | undefined): boolean {
  const role = currentRole(me);
  return role !== null && role !== 'guest' && me?.spectator !== true;
}

/** Admins of the current workspace who are not spectators. */
export function isWorkspaceAdmin(me: MeAnswer | null | undefined): boolean {
  return currentRole(me) === 'admin' && me?.spectator !== true;
}
