import {
  autoUpdate,
  flip,
  FloatingPortal,
  offset,
  shift,
  useDismiss,
  useFloating,
  useFocus,
  useHover,
  useInteractions,
  type Placement,
} from '@floating-ui/react';
import { useEffect, useLayoutEffect, useState, type ReactNode, type RefObject } from 'react';
import { Avatar } from '../../shared/ui/avatar';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { usePresenceStore } from '../members';
import { useTx } from '../../shared/i18n/hooks';
import { StatusLine } from '../../shared/status/status-views';

export const HOVER_CARD_OPEN_MS = 350;
export const HOVER_CARD_CLOSE_MS = 120;

/**
 * Whether an open tooltip no longer belongs where it stands: its anchor left the page, was hidden, moved from
 * where it was when the tooltip opened, or is covered by something opened since (a dialog, a menu, a panel).
 */
export function anchorGone(anchor: Element, openedAt: { left: number; top: number }, tip: Element | null): boolean {
  if (!anchor.isConnected) return true;
  if (typeof anchor.checkVisibility === 'function' && !anchor.checkVisibility({ visibilityProperty: true, opacityProperty: true })) return true;
  const now = anchor.getBoundingClientRect();
  if (Math.abs(now.left - openedAt.left) > 1 || Math.abs(now.top - openedAt.top) > 1) return true;
  if (now.width === 0 && now.height === 0) return false;
  const top = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(now.left + now.width / 2, now.top + now.height / 2) : null;
  return top !== null && !anchor.contains(top) && !(tip?.contains(top) ?? false);
}

export type Handlers = Record<string, ((event: never) => void) | undefined>;

export interface TooltipFloatProps {
  anchor: Element;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  placement: Placement;
  delay: number;
  tipId: string;
  /** Filled with the handlers the anchor passes its events on to. */
  handlers: RefObject<Handlers>;
  /** Whether the pointer is still over the anchor it came over to mount this. */
  firstHover: () => boolean;
  /** The focus that mounted this, if a focus did. */
  firstFocus: () => React.FocusEvent | null;
  children: ReactNode;
}

/** A tooltip's positioning and hover, focus and dismiss handling, for an anchor that was hovered or focused. */
export function TooltipFloat({ anchor, open, onOpenChange, placement, delay, tipId, handlers, firstHover, firstFocus, children }: TooltipFloatProps) {
  const { refs, floatingStyles, context } = useFloating({
    open,
    onOpenChange,
    placement,
    elements: { reference: anchor },
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: (reference, tip, update) => {
      const openedAt = reference.getBoundingClientRect();
      // Checked every frame while open (tooltips are open briefly), since a dialog or menu opened on top moves nothing.
      return autoUpdate(
        reference,
        tip,
        () => {
          if (reference instanceof Element && anchorGone(reference, openedAt, tip)) onOpenChange(false);
          else update();
        },
        { animationFrame: true },
      );
    },
  });
  const { getReferenceProps, getFloatingProps } = useInteractions([
    useHover(context, { delay: { open: delay, close: 0 } }),
    useFocus(context),
    useDismiss(context),
  ]);
  const referenceProps = getReferenceProps();
  useLayoutEffect(() => {
    handlers.current = referenceProps as Handlers;
  });
  // Declared after the hover handling, so that it listens to the anchor by the time the first hover is passed on.
  useEffect(() => {
    const focus = firstFocus();
    if (focus && anchor === document.activeElement) handlers.current.onFocus?.(focus as never);
    else if (firstHover()) anchor.dispatchEvent(new MouseEvent('mouseenter'));
    // Only the hover or focus that mounted this: later ones reach the handlers by themselves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (!open) return null;
  return (
    <FloatingPortal>
      <div ref={refs.setFloating} className="tw-tooltip" style={floatingStyles} {...getFloatingProps()} id={tipId} role="tooltip">
        {children}
      </div>
    </FloatingPortal>
  );
}

function presenceWord(agent: boolean, presence: string | null | undefined, agentStatus: string | undefined): string {
  if (agent) {
    const s = presence ?? agentStatus ?? 'idle';
    if (s === 'working') return 'working';
    if (s === 'paused' || s === 'error') return 'offline';
    return 'idle';
  }
  return presence ?? 'offline';
}

export interface MemberCardProps {
  memberId: string;
  anchor: Element;
}

/** The card itself, for an anchor the pointer came over: opens after a short hover, closes soon after leaving. */
export function MemberCard({ memberId, anchor }: MemberCardProps) {
  const tx = useTx();
  const entry = useMemberDirectory().get(memberId);
  const presence = usePresenceStore((s) => s.presence.get(memberId));
  const [open, setOpen] = useState(false);
  const { refs, floatingStyles, context } = useFloating({
    open,
    onOpenChange: setOpen,
    placement: 'bottom-start',
    elements: { reference: anchor },
    middleware: [offset(6), flip({ padding: 8 }), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });
  const { getFloatingProps } = useInteractions([
    useHover(context, { delay: { open: HOVER_CARD_OPEN_MS, close: HOVER_CARD_CLOSE_MS } }),
    useDismiss(context),
  ]);
  if (!entry || !open) return null;
  const agent = entry.kind === 'agent';
  const word = presenceWord(agent, presence, agent ? entry.status : undefined);
  return (
    <FloatingPortal>
      <div ref={refs.setFloating} className="tw-hovercard" style={floatingStyles} {...getFloatingProps()}>
        <Avatar name={entry.name} agent={agent} size="lg" status={word} photoUrl={agent ? null : entry.avatarUrl} />
        <div className="hc-name">{entry.name}</div>
        <div className="hc-handle">@{entry.handle}</div>
        <div className="hc-presence">{tx(word)}</div>
        {!agent ? <StatusLine status={entry} as="div" /> : null}
        {entry.title ? <div className="hc-title">{entry.title}</div> : null}
        {agent && entry.brief ? <div className="hc-brief">{entry.brief}</div> : null}
        <div className="hc-hint">{tx('Click avatar or name for full profile')}</div>
      </div>
    </FloatingPortal>
  );
}
