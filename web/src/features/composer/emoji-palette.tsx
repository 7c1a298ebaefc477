import { Smile } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTx } from '../../shared/i18n/hooks';
import { EMOJI_PALETTE } from './formatting';

/**
 * The emoji button and its palette; a pick inserts the emoji and closes it. A mouse pick happens on mouse-down,
 * so the box keeps its selection; from the keyboard the palette takes the focus when it opens, the arrows, Home
 * and End move through it, Enter or Space inserts (the box's caret survives the blur) and Escape closes it and
 * gives the focus back to the button.
 */
export function EmojiPalette({ onPick }: { onPick: (emoji: string) => void }) {
  const tx = useTx();
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const palette = useRef<HTMLDivElement>(null);
  const items = () => Array.from(palette.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? []);

  useEffect(() => {
    if (open) items()[0]?.focus();
  }, [open]);

  const choose = (emoji: string) => {
    onPick(emoji);
    setOpen(false);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const all = items();
    const at = all.indexOf(document.activeElement as HTMLButtonElement);
    const move = (to: number) => {
      e.preventDefault();
      all[(to + all.length) % all.length]?.focus();
    };
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      trigger.current?.focus();
    } else if (e.key === 'ArrowRight' || e.key === 'ArrowDown') move(at + 1);
    else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') move(at - 1);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(all.length - 1);
    else if (e.key === 'Tab') setOpen(false);
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-tool"
        aria-label={tx('Emoji picker')}
        title={tx('Emoji')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <Smile size={14} aria-hidden="true" />
      </button>
      {open ? (
        <div ref={palette} className="emoji-palette" role="menu" aria-label={tx('Emoji picker')} onKeyDown={onKeyDown}>
          {EMOJI_PALETTE.map((emoji, i) => (
            <button
              key={emoji}
              type="button"
              role="menuitem"
              tabIndex={i === 0 ? 0 : -1}
              onMouseDown={(e) => {
                e.preventDefault();
                choose(emoji);
              }}
              onClick={() => choose(emoji)}
            >
              {emoji}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}
