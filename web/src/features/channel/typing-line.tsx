import { useEffect, useReducer } from 'react';
import { useTx } from '../../shared/i18n/hooks';
import { useUiStore } from '../../shared/ui-store/page-store';
import { TYPING_TTL_MS } from '../../shared/ui-store/ui-store';
import { typingLine } from './conversation-parts';

/** Who else is typing here. */
export function TypingLine({ conversationId, meMemberId }: { conversationId: string; meMemberId: string | null | undefined }) {
  const tx = useTx();
  const typing = useUiStore((s) => s.typing.get(conversationId));
  const directory = useUiStore((s) => s.directory);
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const line = typingLine(typing, meMemberId, directory, Date.now(), TYPING_TTL_MS, tx('someone'));
  useEffect(() => {
    if (!line) return;
    const timer = setTimeout(tick, 1000);
    return () => clearTimeout(timer);
  });
  return (
    <div className="typing-line" aria-live="polite">
      {line ? (
        <>
          {line.replace(/ is typing…$/, ' ' + tx('is typing…'))}
          <span className="typing-dots" aria-hidden="true">
            <i />
            <i />
            <i />
          </span>
        </>
      ) : null}
    </div>
  );
}
