import { useTx } from '../../../shared/i18n/hooks';
import { verificationText } from '../model/task-texts';
import type { TaskVerification } from '../../../../../protocol/src/tasks';

export function VerificationBadge({ verification, spectator }: { verification: TaskVerification | null | undefined; spectator: boolean }) {
  const tx = useTx();
  const text = verificationText(verification, spectator);
  if (!text) return null;
  return (
    <span className={text.passed ? 'board-verify pass' : 'board-verify fail'} title={tx(text.tooltip, text.values)}>
      {tx(text.label, text.values)}
    </span>
  );
}
