import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { verificationText } from '../model/task-texts';
import type { TaskVerification } from '../../../../../protocol/src/tasks';

export function VerificationBadge({ verification, spectator }: { verification: TaskVerification | null | undefined; spectator: boolean }) {
  const tx = useTx();
  const lang = useLanguage();
  const text = verificationText(verification, spectator, lang);
  if (!text) return null;
  return (
    <span className={text.passed ? 'board-verify pass' : 'board-verify fail'} title={tx(text.tooltip, text.values)}>
      {tx(text.label, text.values)}
    </span>
  );
}
