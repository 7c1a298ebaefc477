import { memo, useEffect, useReducer } from 'react';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { TYPING_TTL_MS, usePresenceStore } from '../members';
import { typingLine, typingSentence } from './conversation-parts';

/** Who else is typing here; drawn again when that changes, not with the conversation around it. */
export const TypingLine = memo(function TypingLine({ conversationId, meMemberId }: { conversationId: string; meMemberId: string | null | undefined }) {
  const tx = useTx();
  const lang = useLanguage();
  const typing = usePresenceStore((s) => s.typing.get(conversationId));
  const directory = useMemberDirectory();
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const line = typingLine(typing, meMemberId, directory, Date.now(), TYPING_TTL_MS, tx('someone'), (names) => typingSentence(lang, tx, names));
  useEffect(() => {
    if (!line) return;
    const timer = setTimeout(tick, 1000);
    return () => clearTimeout(timer);
  });
  return (
    <div className="typing-line" aria-live="polite">
      {line ? (
        <>
          {line}
          <span className="typing-dots" aria-hidden="true">
            <i />
            <i />
            <i />
          </span>
        </>
      ) : null}
    </div>
  );
});
