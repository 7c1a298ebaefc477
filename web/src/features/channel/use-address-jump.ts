// A message given in the address ("?m=" + id, as search results link it):
// the conversation screens jump to it once, in the main list or in its thread,
// and keep the thread pane's root until the root is in the main list.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router';
import type { Message } from '../../../../protocol/src/api';
import { useJumpToMessage, useMessagesAnswer } from '../conversations';
import type { ListJump } from '../messages';
import type { ThreadJump } from '../thread';
import { paneStore, usePaneStore } from '../../shared/panes/pane-store';

export interface AddressJump {
  mainJump: ListJump | null;
  threadJump: ThreadJump | null;
  highlight: string | null;
  /** Opens the thread pane from the list: the jump, fallback and highlight of an earlier jump go. */
  openThread: (rootId: string) => void;
  closeThread: () => void;
  /** The open thread's root: the list's message, else the jump's fallback. */
  root: Message | null;
}

export function useAddressJump(conversationId: string): AddressJump {
  const [mainJump, setMainJump] = useState<ListJump | null>(null);
  const [threadJump, setThreadJump] = useState<ThreadJump | null>(null);
  const [highlight, setHighlight] = useState<string | null>(null);
  const [fallback, setFallback] = useState<{ rootId: string; message: Message } | null>(null);
  const handled = useRef<string | null>(null);
  const requests = useRef(0);
  const routeId = useRef(conversationId);
  routeId.current = conversationId;

  const [params, setParams] = useSearchParams();
  const target = params.get('m');
  const jump = useJumpToMessage(conversationId);
  const jumpAsync = jump.mutateAsync;
  useEffect(() => {
    if (!conversationId || !target) return;
    const pair = conversationId + '\n' + target;
    if (handled.current === pair) return;
    handled.current = pair;
    const at = conversationId;
    jumpAsync({ messageId: target, before: 25, after: 25 }).then(
      (result) => {
        if (routeId.current !== at) return;
        const request = ++requests.current;
        setParams({}, { replace: true });
        if (result.parentId && result.parentMessage) {
          setFallback({ rootId: result.parentId, message: result.parentMessage });
          setThreadJump({ id: result.targetId, request, rootId: result.parentId });
          setHighlight(result.targetId);
          setMainJump(null);
          paneStore.getState().openThread(at, result.parentId);
        } else {
          setFallback(null);
          setThreadJump(null);
          setHighlight(result.targetId);
          setMainJump({ id: result.targetId, request });
          paneStore.getState().closeThread();
        }
      },
      () => {
        if (routeId.current === at) setParams({}, { replace: true });
      },
    );
  }, [conversationId, target, jumpAsync, setParams]);

  const openThread = useCallback(
    (rootId: string) => {
      setFallback(null);
      setThreadJump(null);
      setHighlight(null);
      paneStore.getState().openThread(conversationId, rootId);
    },
    [conversationId],
  );
  const closeThread = useCallback(() => {
    setFallback(null);
    setThreadJump(null);
    setHighlight(null);
    paneStore.getState().closeThread();
  }, []);

  const threadConvId = usePaneStore((s) => s.threadConvId);
  const threadRootId = usePaneStore((s) => s.threadRootId);
  const rootId = threadConvId === conversationId && threadRootId ? threadRootId : null;
  // The root as the main list holds it (its reply count moves with the thread), read for itself: the
  // screen draws again when the root changes, not with every message of the list.
  const findRoot = useCallback((messages: readonly Message[]) => (rootId ? (messages.find((m) => m.id === rootId) ?? null) : null), [rootId]);
  const listed = useMessagesAnswer(rootId ? conversationId : null, findRoot);
  const root = rootId ? (listed ?? (fallback?.rootId === rootId ? fallback.message : null)) : null;

  return { mainJump, threadJump, highlight, openThread, closeThread, root };
}
