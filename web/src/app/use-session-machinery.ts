import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect, useSyncExternalStore } from 'react';
import type { MeAnswer } from '../../../protocol/src/api';
import { fileToken } from '../shared/api/file-token';
import { cancelResyncRefreshes, refetchAfterResync } from '../features/conversations/refresh-messages';
import { sessionMode } from '../shared/api/server-origin';
import { onServerLanguage, syncLanguageWithServer } from '../shared/i18n/server-sync';
import { bus as pageBus, busLifecycleHandler, type RealtimeBus } from '../shared/realtime/bus';
import { meQueryOptions } from '../shared/session/session-queries';

/** What the page refreshes after the realtime channel lost events it cannot replay. */
export function refreshAfterResync(client: QueryClient): void {
  void refetchAfterResync(client).catch((err: unknown) => console.error('[realtime] refresh after resync failed', err));
}

/** Whether media addresses can be built: at once outside token sessions, after the first file-token answer in them. */
export function useFileTokenReady(me: MeAnswer | null | undefined): boolean {
  const tokenSession = sessionMode() === 'token';
  const signedIn = me != null;
  useEffect(() => {
    if (!tokenSession || !signedIn) return;
    fileToken.start();
    return () => fileToken.stop();
  }, [tokenSession, signedIn]);
  const settled = useSyncExternalStore(
    (fn) => fileToken.subscribe(fn),
    () => fileToken.settled(),
    () => fileToken.settled(),
  );
  return !tokenSession || settled;
}

/**
 * The page-wide reactions to the session: language sync with the account,
 * the bus's lifecycle events, and the realtime connection, open while a user
 * record is present and reopened when the record is replaced.
 */
export function useSessionMachinery(me: MeAnswer | null | undefined, bus: RealtimeBus = pageBus): void {
  const client = useQueryClient();
  const userId = me?.user?.id;
  const uiLanguage = me?.user?.uiLanguage;
  const spectator = me?.spectator === true;

  useEffect(() => {
    if (userId === undefined || spectator) return;
    void syncLanguageWithServer(uiLanguage);
  }, [userId, uiLanguage, spectator]);

  useEffect(
    () =>
      onServerLanguage((language) => {
        client.setQueryData<MeAnswer | null>(meQueryOptions().queryKey, (old) => (old ? { ...old, user: { ...old.user, uiLanguage: language } } : old));
      }),
    [client],
  );

  useEffect(
    () =>
      bus.on(
        busLifecycleHandler(
          () => refreshAfterResync(client),
          () => void client.invalidateQueries({ queryKey: meQueryOptions().queryKey }),
        ),
      ),
    [bus, client],
  );

  // Retries of the refresh after a resync belong to the user they began for: they stop when the user goes.
  useEffect(() => {
    if (userId === undefined) return;
    return () => cancelResyncRefreshes(client);
  }, [client, userId]);

  useEffect(() => {
    if (!me) return;
    bus.connect();
    return () => bus.disconnect();
  }, [bus, me]);
}
