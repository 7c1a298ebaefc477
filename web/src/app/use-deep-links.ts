import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import type { MeAnswer } from '../../../protocol/src/api';
import { conversationLookup } from '../features/deep-links/conversation-lookup';
import { consoleLog, DeepLinkHandler } from '../features/deep-links/deep-link-handler';
import { offerLoginProof } from '../features/deep-links/login-proof';
import { setShellLinkHandler, shellLinkHandler } from '../features/deep-links/shell-link-buffer';
import { useShellStore } from '../host/shell-store';

/**
 * Acts on the links the shell hands over: sign-in proofs go to the sign-in
 * waiting for them, other links open where they lead (after sign-in when
 * signed out). Links that arrived before this runs were kept and come now.
 * Only the shell hands links over, so without it nothing is installed.
 *
 * `me` is undefined while the user record is still on its way. Links wait in
 * the buffer until it is known: taken for signed out, a launch link would send
 * a signed-in user to the sign-in screen, and the gate's redirect away from it
 * (rendered for the address the router last showed) could then replace the
 * conversation the link opened meanwhile.
 */
export function useDeepLinks(me: MeAnswer | null | undefined, enabled = true): void {
  const client = useQueryClient();
  const navigate = useNavigate();
  const latest = useRef({ me, navigate });
  latest.current = { me, navigate };
  const handler = useRef<DeepLinkHandler | null>(null);

  const known = me !== undefined;
  useEffect(() => {
    if (!enabled || !known) return;
    const lookup = conversationLookup(client);
    const links = new DeepLinkHandler({
      isLoggedIn: () => latest.current.me != null,
      currentWorkspaceId: () => latest.current.me?.workspaceId ?? null,
      myMemberId: () => latest.current.me?.memberId ?? null,
      conversation: lookup.conversation,
      refreshConversations: lookup.refreshConversations,
      navigate: (path) => latest.current.navigate(path),
      notice: (kind) => useShellStore.getState().setNotice(kind),
      log: consoleLog,
      loginProof: offerLoginProof,
    });
    handler.current = links;
    setShellLinkHandler(shellLinkHandler((link) => void links.handle(link)));
    return () => {
      setShellLinkHandler(null);
      handler.current = null;
    };
  }, [client, enabled, known]);

  const signedIn = me != null;
  useEffect(() => {
    if (signedIn) void handler.current?.onLoggedIn();
  }, [signedIn]);
}
