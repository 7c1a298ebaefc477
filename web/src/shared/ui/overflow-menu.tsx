import { MoreHorizontal } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { codeOnUse } from './code-on-use';

export interface OverflowMenuItem {
  label: string;
  icon?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  onSelect: () => void;
}

export interface OverflowMenuProps {
  items: OverflowMenuItem[];
  title?: string;
  className?: string;
  align?: 'start' | 'center' | 'end';
  children?: ReactNode;
}

/**
 * The menu's code (its popup, positioning, focus and keyboard handling): the first screen draws its menus
 * closed, so it is loaded when a menu first opens, or with the screens' code once the first screen is painted.
 */
export const overflowMenuCode = codeOnUse(() => import('./overflow-menu-root').then((m) => m.OverflowMenuRoot));

/** The keys that open a menu from its focused trigger, besides the press (Enter, Space) a button has. */
const OPENING_KEYS = new Set(['ArrowDown', 'ArrowUp']);

/** What opened a menu drawn before its code was there: a press (from the keyboard's `key` if it came from one), or an arrow key. */
type Opening = { press: true; key: string | null } | { press: false; key: string };

/** Gives the menu's trigger, once it is there, the press or key that asked for it, focused if the stand-in was. */
function replayOpening(trigger: HTMLElement, opening: Opening, focused: boolean) {
  if (focused) trigger.focus();
  if (opening.key) trigger.dispatchEvent(new KeyboardEvent('keydown', { key: opening.key, bubbles: true, cancelable: true }));
  if (opening.press) trigger.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, detail: opening.key ? 0 : 1 }));
}

/**
 * A button that opens a menu of `items`. Until its menu's code is there, the button is drawn as the menu's
 * trigger is; a press or an arrow key on it loads the code, and the menu's trigger takes its place and gets
 * that press or key, so that the menu opens (and takes the focus) as it would have.
 */
export function OverflowMenu(props: OverflowMenuProps) {
  const [opening, setOpening] = useState<Opening | null>(null);
  const OverflowMenuRoot = overflowMenuCode.useCode(opening !== null);
  const id = useId();
  const trigger = useRef<HTMLButtonElement>(null);
  const standIn = useRef<HTMLButtonElement>(null);
  const standInFocused = useRef(false);
  const lastKey = useRef<string | null>(null);
  const replayed = useRef(false);
  useEffect(() => {
    if (!OverflowMenuRoot || !opening || replayed.current || !trigger.current) return;
    replayed.current = true;
    replayOpening(trigger.current, opening, standInFocused.current);
  }, [OverflowMenuRoot, opening]);
  if (OverflowMenuRoot) return <OverflowMenuRoot {...props} triggerRef={trigger} />;
  const { title = 'More', className, children } = props;
  const open = (next: Opening) => {
    standInFocused.current = standIn.current === document.activeElement;
    setOpening((current) => current ?? next);
  };
  return (
    <button
      ref={standIn}
      type="button"
      tabIndex={0}
      aria-haspopup="menu"
      aria-expanded={false}
      id={id}
      title={title}
      aria-label={title}
      className={className ?? 'tb-btn inline-flex items-center gap-1'}
      onClick={(e) => {
        // A press from the keyboard comes as a click with no pointer's detail, after its key.
        const key = e.detail === 0 ? lastKey.current : null;
        open({ press: true, key: key === 'Enter' || key === ' ' ? key : null });
      }}
      onKeyDown={(e) => {
        lastKey.current = e.key;
        if (!OPENING_KEYS.has(e.key)) return;
        e.preventDefault();
        open({ press: false, key: e.key });
      }}
    >
      {children ?? <MoreHorizontal aria-hidden="true" size={16} />}
    </button>
  );
}
