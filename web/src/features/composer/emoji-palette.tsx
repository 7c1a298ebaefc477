import { Smile } from 'lucide-react';
import { useState } from 'react';
import { useTx } from '../../shared/i18n/hooks';
import { EMOJI_PALETTE } from './formatting';

/** The emoji button and its palette; a pick inserts the emoji (on mouse-down, so the box keeps its selection) and closes it. */
export function EmojiPalette({ onPick }: { onPick: (emoji: string) => void }) {
  const tx = useTx();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="composer-tool" aria-label={tx('Emoji picker')} title={tx('Emoji')} aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        <Smile size={14} aria-hidden="true" />
      </button>
      {open ? (
        <div className="emoji-palette" role="menu">
          {EMOJI_PALETTE.map((emoji) => (
            <button
              key={emoji}
              type="button"
              role="menuitem"
              onMouseDown={(e) => {
                e.preventDefault();
                onPick(emoji);
                setOpen(false);
              }}
            >
              {emoji}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}
