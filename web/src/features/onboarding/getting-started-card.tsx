// The getting-started card at the top of a channel, until the checklist is done or hidden.
import { useState } from 'react';
import { Link } from 'react-router';
import { useT } from '../../shared/i18n/hooks';
import { StepList } from './step-list';
import type { OnboardingState } from './use-onboarding';
import './onboarding.css';

export interface GettingStartedCardProps {
  onboarding: OnboardingState;
  /** Puts a text into the channel's composer; without it the message step offers no button. */
  onPrefill?: (text: string) => void;
}

export function GettingStartedCard({ onboarding, onPrefill }: GettingStartedCardProps) {
  const t = useT();
  const [collapsed, setCollapsed] = useState(false);
  if (!onboarding.ready || onboarding.dismissed || onboarding.complete) return null;
  const title = t('onboarding.card.title');
  return (
    <section className="onb-card" aria-label={title}>
      <div className="onb-card-head">
        <div className="onb-card-intro">
          <h2 className="onb-card-title">{title}</h2>
          {collapsed ? null : (
            <p className="tw-muted">
              {t('onboarding.card.line')} <Link to="/welcome">{t('onboarding.card.howItWorks')}</Link>
            </p>
          )}
        </div>
        <span className="onb-progress">{t('onboarding.card.progress', { done: onboarding.doneCount, total: onboarding.steps.length })}</span>
        <button type="button" className="tw-btn" aria-expanded={!collapsed} onClick={() => setCollapsed((c) => !c)}>
          {t(collapsed ? 'onboarding.card.expand' : 'onboarding.card.collapse')}
        </button>
        <button type="button" className="tw-btn" title={t('onboarding.card.hideTitle')} onClick={onboarding.dismiss}>
          {t('onboarding.card.hide')}
        </button>
      </div>
      {collapsed ? null : (
        <StepList
          onboarding={onboarding}
          action={(id) => {
            if (id === 'invite')
              return onboarding.canInvite ? (
                <Link className="tw-btn" to="/members?invite=1">
                  {t('onboarding.inviteTeammate')}
                </Link>
              ) : null;
            return onPrefill ? (
              <button type="button" className="tw-btn tw-btn-primary" onClick={() => onPrefill(t('onboarding.greeting'))}>
                {t('onboarding.card.writeGreeting')}
              </button>
            ) : null;
          }}
        />
      )}
    </section>
  );
}
