import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';
import type { MeAnswer } from '../../../protocol/src/api';
import { resolvedLanguage, subscribeLanguage } from '../shared/i18n/language-state';
import { bus as pageBus, type RealtimeBus } from '../shared/realtime/bus';
import { conversationsQueryOptions } from '../features/conversations';
import { badgeCount, decideNotification, openConversationIdForPath, type NotifyConversation } from '../features/notifications/notify-decision';
import { pushLanguageToShell } from '../host/push-language';
import { shellBridge } from '../host/host';
import { invokeCommand, type ShellBridge } from '../host/shell-bridge';
import { memberById } from '../shared/member-directory/member-directory';
import { useDeepLinks } from './use-deep-links';

const conversationsKey = conversationsQueryOptions().queryKey;

function cachedConversations(client: QueryClient) {
  return client.getQueryData(conversationsKey)?.conversations ?? [];
}

function windowFocused(): boolean {
  try {
    return typeof document !== 'undefined' && document.hasFocus();
  } catch {
    return false;
  }
}

/**
 * The signed-in page's use of the shell's native services: system
 * notifications for messages addressed to the user, the dock badge, the
 * shell's language and the links it hands over. In a browser (no bridge) none
 * of it runs. The file-token manager of token sessions is started beside this,
 * by the gate that waits for its first answer (`useFileTokenReady`).
 */
export function useShellIntegration(
  me: MeAnswer | null | undefined,
  options: { bridge?: ShellBridge | null; bus?: RealtimeBus } = {},
): void {
  const bridge = options.bridge === undefined ? shellBridge() : options.bridge;
  const bus = options.bus ?? pageBus;
  const client = useQueryClient();
  const location = useLocation();
  // The long-lived subscriptions read the newest user and path from here.
  const latest = useRef({ me, path: location.pathname });
  latest.current = { me, path: location.pathname };

  useDeepLinks(me, bridge !== null);

  useEffect(() => {
    if (!bridge) return;
    return bus.on((event) => {
      if (event.type !== 'message.new') return;
      const { me: user, path } = latest.current;
      const list = cachedConversations(client);
      const decision = decideNotification(event, {
        meMemberId: user?.memberId ?? null,
        workspaceId: user?.workspaceId ?? null,
        windowFocused: windowFocused(),
        openConversationId: openConversationIdForPath(path, list, user?.memberId ?? null),
        conversation: (id): NotifyConversation | null => list.find((c) => c.id === id) ?? null,
        memberName: (memberId) => memberById(client, memberId)?.name ?? null,
      });
      if (decision.kind !== 'show') return;
      const { title, body, link, tag } = decision;
      invokeCommand(bridge, 'notify_show', { title, body, link, tag }).catch(() => undefined);
    });
  }, [bridge, bus, client]);

  useEffect(() => {
    if (!bridge) return;
    return pushLanguageToShell(bridge, resolvedLanguage, subscribeLanguage);
  }, [bridge]);

  useEffect(() => {
    if (!bridge) return;
    let last: number | null = null;
    const send = () => {
      const count = badgeCount(cachedConversations(client));
      if (count === last) return;
      last = count;
      invokeCommand(bridge, 'badge_set', { count }).catch(() => undefined);
    };
    send();
    return client.getQueryCache().subscribe((event) => {
      if (event.query.queryKey[0] === conversationsKey[0]) send();
    });
  }, [bridge, client]);
}
