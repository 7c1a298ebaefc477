import { useEffect, useId, useRef, useState } from 'react';
import { useTx } from '../../shared/i18n/hooks';

/** How long "Copied" stays on the button. */
export const COPIED_MS = 1400;

/** Writes a text to the clipboard; false when the browser refuses (no permission, no clipboard, no user gesture left). */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard?.writeText) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** A labelled text the user can select, and a button that copies it. */
export function CopyField({ label, text }: { label: string; text: string }) {
  const tx = useTx();
  const labelId = useId();
  const [state, setState] = useState<'idle' | 'copied' | 'failed'>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = async () => {
    const ok = await copyText(text);
    setState(ok ? 'copied' : 'failed');
    if (timer.current) clearTimeout(timer.current);
    timer.current = ok ? setTimeout(() => setState('idle'), COPIED_MS) : null;
  };
  return (
    <div className="tw-copy-field">
      <span id={labelId} className="tw-small tw-muted">
        {label}
      </span>
      <div className="tw-copy-field-row">
        <output aria-labelledby={labelId}>{text}</output>
        <button type="button" className="tw-btn" onClick={() => void copy()}>
          {state === 'copied' ? tx('Copied') : state === 'failed' ? tx('Copy failed') : tx('Copy')}
        </button>
      </div>
    </div>
  );
}
