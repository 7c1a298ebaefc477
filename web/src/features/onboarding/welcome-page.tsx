// "/welcome": how the service works in six concepts, the first-run checklist and where things are.
import { AtSign, Bot, CirclePause, ShieldAlert, SquareKanban, Wallet, type LucideIcon } from 'lucide-react';
import { Link } from 'react-router';
import { useT } from '../../shared/i18n/hooks';
import { StepList } from './step-list';
import { useOnboarding } from './use-onboarding';
import { useMe } from '../../shared/session/session-queries';
import './onboarding.css';

const CONCEPTS: readonly { key: string; icon: LucideIcon }[] = [
  { key: 'bot', icon: Bot },
  { key: 'call', icon: AtSign },
  { key: 'wallet', icon: Wallet },
  { key: 'valve', icon: CirclePause },
  { key: 'board', icon: SquareKanban },
  { key: 'safety', icon: ShieldAlert },
];

const PLACES: readonly { key: string; to: string }[] = [
  { key: 'bots', to: '/bots' },
  { key: 'members', to: '/members' },
  { key: 'board', to: '/board' },
  { key: 'needs', to: '/needs-you' },
  { key: 'files', to: '/files' },
  { key: 'settings', to: '/settings' },
];

export function WelcomePage() {
  const t = useT();
  const spectator = useMe().data?.spectator === true;
  const onboarding = useOnboarding();
  const chat = onboarding.firstChannelId ? '/c/' + encodeURIComponent(onboarding.firstChannelId) : '/';
  return (
    <section className="tw-screen onb-page" aria-labelledby="welcome-title">
      <header className="onb-hero">
        <h1 id="welcome-title">{t('welcome.title')}</h1>
        <p className="onb-tagline">{t('welcome.tagline')}</p>
        <p>{t('welcome.lead')}</p>
      </header>

      <ul className="onb-concepts">
        {CONCEPTS.map(({ key, icon: Icon }) => (
          <li key={key} className="onb-concept">
            <Icon size={20} aria-hidden="true" />
            <h2>{t(`welcome.${key}.title`)}</h2>
            <p>{t(`welcome.${key}.body`)}</p>
          </li>
        ))}
      </ul>

      {spectator ? null : (
        <section className="onb-first-run" aria-labelledby="welcome-first-run">
          <div className="onb-card-head">
            <h2 id="welcome-first-run">{t('welcome.firstRun')}</h2>
            <span className="onb-progress">{t('welcome.progress', { done: onboarding.doneCount, total: onboarding.steps.length })}</span>
          </div>
          <StepList
            onboarding={onboarding}
            action={(id) =>
              id === 'invite' ? (
                onboarding.canInvite ? (
                  <Link className="tw-btn" to="/members?invite=1">
                    {t('onboarding.inviteTeammate')}
                  </Link>
                ) : null
              ) : (
                <Link className="tw-btn" to={chat}>
                  {t('welcome.openChat')}
                </Link>
              )
            }
          />
          {onboarding.dismissed && !onboarding.complete ? (
            <button type="button" className="tw-btn" onClick={onboarding.restore}>
              {t('welcome.restore')}
            </button>
          ) : null}
        </section>
      )}

      <section aria-labelledby="welcome-where">
        <h2 id="welcome-where">{t('welcome.where')}</h2>
        <ul className="onb-places">
          {PLACES.map(({ key, to }) => (
            <li key={key}>
              <Link to={to}>{t(`welcome.where.${key}`)}</Link> <span className="tw-muted">{t(`welcome.where.${key}Hint`)}</span>
            </li>
          ))}
        </ul>
      </section>
    </section>
  );
}
