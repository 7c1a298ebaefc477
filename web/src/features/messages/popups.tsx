import type { Placement } from '@floating-ui/react';
import { cloneElement, isValidElement, useId, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { codeOnUse } from '../../shared/ui/code-on-use';
import type { Handlers, MemberCardProps, TooltipFloatProps } from './popup-floats';

interface PopupProps {
  content: ReactNode;
  children: ReactElement;
  placement?: Placement;
  delay?: number;
}

type Handler = (event: never) => void;

/**
 * The popups' positioning and hover, focus and dismiss handling (the floating library): loaded when a popup is
 * first hovered or focused, or with the screens' code once the first screen is painted.
 */
export const popupCode = codeOnUse(() => import('./popup-floats'));

function TooltipFloatOnUse(props: TooltipFloatProps) {
  const code = popupCode.useCode();
  return code ? <code.TooltipFloat {...props} /> : null;
}

function MemberCardOnUse(props: MemberCardProps) {
  const code = popupCode.useCode();
  return code ? <code.MemberCard {...props} /> : null;
}

/** The anchor's events a mounted tooltip's floating layer listens to, besides the ones it listens to itself. */
const FLOATING_EVENTS = ['onPointerDown', 'onPointerEnter', 'onMouseMove', 'onMouseLeave', 'onFocus', 'onBlur', 'onKeyDown'];

/**
 * A short label that opens after `delay` on hover or focus. It closes on a press of its anchor (and stays closed
 * until the pointer leaves), when focus leaves, and when its anchor moves, hides or is covered.
 *
 * Every reaction of every shown message has one, and hardly any is ever opened: until the pointer first comes
 * over its anchor or the focus first lands on it, the anchor is drawn alone, and the positioning and hover
 * handling are set up then (`TooltipFloat`), taking over that first hover or focus.
 */
export function Tooltip({ content, children, placement = 'top', delay = 120 }: PopupProps) {
  const [anchor, setAnchor] = useState<Element | null>(null);
  const [open, setOpen] = useState(false);
  const pressed = useRef(false);
  const over = useRef(false);
  const firstFocus = useRef<React.FocusEvent | null>(null);
  const floating = useRef<Handlers>({});
  const tipId = useId();
  if (!isValidElement(children)) return children;
  const child = children as ReactElement<Record<string, unknown>>;
  const press = () => {
    pressed.current = true;
    setOpen(false);
  };
  const own: Handlers = {
    onMouseEnter: (e: React.MouseEvent) => {
      over.current = true;
      const target = e.currentTarget;
      setAnchor((current) => current ?? target);
    },
    onMouseLeave: () => {
      over.current = false;
    },
    onFocus: (e: React.FocusEvent) => {
      const target = e.currentTarget;
      if (!anchor) firstFocus.current = e;
      setAnchor((current) => current ?? target);
    },
    onPointerDown: press,
    onKeyDown: (e: React.KeyboardEvent) => {
      if (e.key === 'Enter' || e.key === ' ') press();
    },
    onPointerLeave: () => {
      pressed.current = false;
    },
    onBlur: () => {
      pressed.current = false;
    },
  };
  // The child's own handlers run first, then these, then the floating layer's once it is mounted.
  const handlers = Object.fromEntries(
    [...new Set([...Object.keys(own), ...FLOATING_EVENTS])].map((name) => {
      const theirs = child.props[name] as Handler | undefined;
      return [name, (e: never) => {
        theirs?.(e);
        own[name]?.(e);
        floating.current[name]?.(e);
      }];
    }),
  );
  return (
    <>
      {cloneElement(child, { ...handlers, 'aria-describedby': open ? tipId : child.props['aria-describedby'] })}
      {anchor ? (
        <TooltipFloatOnUse
          anchor={anchor}
          open={open}
          onOpenChange={(next) => setOpen(next && !pressed.current)}
          placement={placement}
          delay={delay}
          tipId={tipId}
          handlers={floating}
          firstHover={() => over.current}
          firstFocus={() => firstFocus.current}
        >
          {content}
        </TooltipFloatOnUse>
      ) : null}
    </>
  );
}

/**
 * A member's card on hover; the child alone for members outside the directory.
 * Every shown message has two of these (its avatar and its name), and the card's
 * positioning and hover machinery cost more to set up than the row itself: a row
 * gets it only once the pointer first comes over the child.
 */
export function HoverCard({ memberId, children }: { memberId: string; children: ReactElement }) {
  const [anchor, setAnchor] = useState<Element | null>(null);
  if (!isValidElement(children)) return children;
  const child = children as ReactElement<Record<string, unknown>>;
  const theirs = child.props.onMouseEnter as ((e: React.MouseEvent) => void) | undefined;
  const onMouseEnter = (e: React.MouseEvent) => {
    theirs?.(e);
    const target = e.currentTarget;
    setAnchor((current) => (current === target ? current : target));
  };
  return (
    <>
      {cloneElement(child, { onMouseEnter })}
      {anchor ? <MemberCardOnUse memberId={memberId} anchor={anchor} /> : null}
    </>
  );
}

