import { type KeyboardEvent } from 'react';
import { useTx } from '../../shared/i18n/hooks';

export interface MessageEditProps {
  value: string;
  onChange: (text: string) => void;
  onSave: () => void;
  onCancel: () => void;
}

/**
 * The edit box of a message. Its keys are the composer's: Enter saves,
 * Shift+Enter starts a new line, Escape cancels; Enter that confirms an input
 * method's composition does neither.
 */
export function MessageEdit({ value, onChange, onSave, onCancel }: MessageEditProps) {
  const tx = useTx();
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      onSave();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      // The row's Escape ends the edit and goes no further (no pane closes with it).
      e.stopPropagation();
      onCancel();
    }
  };
  return (
    <div className="msg-edit composer">
      <textarea rows={3} aria-label={tx('Edit message')} value={value} onChange={(e) => onChange(e.target.value)} onKeyDown={onKeyDown} autoFocus />
      <div className="msg-edit-bar">
        <button type="button" className="msg-edit-cancel" onClick={onCancel}>
          {tx('Cancel')}
        </button>
        <button type="button" className="msg-edit-save" onClick={onSave}>
          {tx('Save')}
        </button>
      </div>
    </div>
  );
}
