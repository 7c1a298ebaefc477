import { AtSign, Bold, Code, Italic, Link2, List, Paperclip, Send } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTx, useTxRich } from '../../shared/i18n/hooks';
import { phrase } from '../../shared/i18n/phrase';
import { shortcutLabel } from '../../shared/ui/shortcut';
import { EmojiPalette } from './emoji-palette';

export interface ComposerToolbarProps {
  onWrap: (marker: string) => void;
  onList: () => void;
  onLink: () => void;
  onInsert: (text: string) => void;
  onFile: (file: File | undefined) => void;
  onSend: () => void;
  canSend: boolean;
  hideHint?: boolean;
}

/** The bar width under which the key hint no longer fits on one line beside the tools: it is left out then. */
export const HINT_MIN_BAR_PX = 640;

/** The bar under the box: formatting, mention, attach and emoji tools, the key hint and Send. */
export function ComposerToolbar({ onWrap, onList, onLink, onInsert, onFile, onSend, canSend, hideHint }: ComposerToolbarProps) {
  const tx = useTx();
  const txRich = useTxRich();
  const fileInput = useRef<HTMLInputElement | null>(null);
  const bar = useRef<HTMLDivElement | null>(null);
  // A narrow box (a thread pane open beside the conversation, a small window) leaves the hint out.
  const [roomy, setRoomy] = useState(true);
  useEffect(() => {
    const el = bar.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setRoomy(el.clientWidth === 0 || el.clientWidth >= HINT_MIN_BAR_PX));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Tools act on mouse-down so the box keeps its selection.
  const tool = (label: string, title: string, icon: ReactNode, act: () => void, key?: string) => (
    <button
      type="button"
      className="composer-tool"
      aria-label={tx(label)}
      title={key ? tx(title, { shortcut: shortcutLabel(key) }) : tx(title)}
      onMouseDown={(e) => {
        e.preventDefault();
        act();
      }}
    >
      {icon}
    </button>
  );

  return (
    <div className="composer-bar" ref={bar}>
      {tool(phrase('Bold'), phrase('Bold ({shortcut})'), <Bold size={14} aria-hidden="true" />, () => onWrap('**'), 'b')}
      {tool(phrase('Italic'), phrase('Italic ({shortcut})'), <Italic size={14} aria-hidden="true" />, () => onWrap('*'), 'i')}
      {tool(phrase('Code'), phrase('Code ({shortcut})'), <Code size={14} aria-hidden="true" />, () => onWrap('`'), 'e')}
      {tool(phrase('Bulleted list'), phrase('List'), <List size={14} aria-hidden="true" />, onList)}
      {tool(phrase('Insert link'), phrase('Link ({shortcut})'), <Link2 size={14} aria-hidden="true" />, onLink, 'k')}
      {tool(phrase('Insert mention'), phrase('Mention'), <AtSign size={14} aria-hidden="true" />, () => onInsert('@'))}
      <button type="button" className="composer-tool" aria-label={tx('Attach files')} title={tx('Attach')} onClick={() => fileInput.current?.click()}>
        <Paperclip size={14} aria-hidden="true" />
      </button>
      <input
        ref={fileInput}
        type="file"
        hidden
        aria-label={tx('Attach files')}
        data-testid="composer-file"
        onChange={(e) => {
          onFile(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
      <EmojiPalette onPick={onInsert} />
      <span className="composer-spacer" />
      {!hideHint && roomy ? (
        <span className="composer-hint">
          {txRich('{enter} sends · {shiftEnter} newline · {at} mentions · {arrows} navigate · {tab} to pick', {
            enter: <kbd>{tx('Enter')}</kbd>,
            shiftEnter: <kbd>{tx('Shift+Enter')}</kbd>,
            at: <kbd>@</kbd>,
            arrows: <kbd>↑↓</kbd>,
            tab: <kbd>{tx('Tab')}</kbd>,
          })}
        </span>
      ) : null}
      <button type="button" className={canSend ? 'composer-send' : 'composer-send dim'} aria-label={tx('Send')} title={tx('Send')} disabled={!canSend} onClick={onSend}>
        <Send size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
