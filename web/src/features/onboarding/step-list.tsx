// The checklist's steps as the card and the welcome page show them: number or check, title, and while
// not done the reason and the step's action.
import { Check } from 'lucide-react';
import type { ReactNode } from 'react';
import { useT } from '../../shared/i18n/hooks';
import type { OnboardingState, OnboardingStepId } from './use-onboarding';

export function StepList({ onboarding, action }: { onboarding: OnboardingState; action: (id: OnboardingStepId) => ReactNode }) {
  const t = useT();
  return (
    <ol className="onb-steps">
      {onboarding.steps.map((step, index) => {
        const why = step.id === 'invite' ? (onboarding.canInvite ? 'onboarding.invite.whyAdmin' : 'onboarding.invite.whyMember') : 'onboarding.message.why';
        return (
          <li key={step.id} className={step.done ? 'onb-step done' : 'onb-step'}>
            <span className="onb-step-mark">
              {step.done ? <Check size={14} role="img" aria-label={t('onboarding.done')} /> : index + 1}
            </span>
            <div className="onb-step-body">
              <strong>{t(`onboarding.${step.id}.title`)}</strong>
              {step.done ? null : (
                <>
                  <p className="tw-muted">{t(why)}</p>
                  {action(step.id)}
                </>
              )}
            </div>
          </li>
        );
      })}
    </ol>
  );
}
