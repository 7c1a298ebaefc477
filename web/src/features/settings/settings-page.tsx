import './settings.css';
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { LanguagePicker } from '../../shared/i18n/language-picker';
import { t } from '../../shared/i18n/translate';
import { useMe } from '../../shared/session/session-queries';
import { useTheme, type Theme } from '../../shared/theme/theme';
import { SegmentedControl } from '../../shared/ui/segmented-control';
import { useMembers } from '../../shared/member-directory/members-query';
import { useBlockedMemberIds, useBlocksAvailable, useToggleBlock } from '../members';
import { UsageStatsToggle } from '../telemetry';
import { AccountDeletion } from './account-deletion';
import { AvatarEditor } from '../profile';
import { ChangePasswordSection, ProfileSection, StatusEditor } from './profile-sections';
import { AgentBudgetSection, MissionSection, WorkspaceMembersAdmin } from './workspace-sections';

/** Where questions and bug reports go, and the subject their mail starts with. */
export const SUPPORT_EMAIL = 'support@tidewren.example';
export const SUPPORT_SUBJECT = 'Tidewren%20feedback';

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="st-section" aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

function BlockedPeople({ admin }: { admin: boolean }) {
  const tx = useTx();
  const blocked = useBlockedMemberIds();
  const directory = useMembers().data;
  const toggle = useToggleBlock();
  const nameOf = (memberId: string) =>
    directory?.humans.find((h) => h.memberId === memberId)?.name ?? directory?.agents.find((a) => a.memberId === memberId)?.name ?? tx('Someone who left');
  return (
    <>
      <Section title={tx('Blocked people')}>
        {blocked.size === 0 ? (
          <p className="tw-muted">{tx("You haven't blocked anyone in this team. Open someone's profile to block them.")}</p>
        ) : (
          <ul className="st-list">
            {[...blocked].map((memberId) => (
              <li key={memberId} className="st-list-row">
                <span>{nameOf(memberId)}</span>
                <button type="button" className="tw-btn" disabled={toggle.isPending} onClick={() => toggle.mutate({ memberId, blocked: false })}>
                  {tx('Unblock')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </Section>
      {admin ? (
        <Section title={tx('Reports')}>
          <p className="tw-muted">{tx('What people in this team reported — messages and profiles.')}</p>
          <Link to="/reports">{tx('Review reports')}</Link>
        </Section>
      ) : null}
    </>
  );
}

export interface SettingsPageProps {
  /** The Learn button of this page, from the guides. */
  learn?: ReactNode;
  /** Puts the page's short-lived stores back to their start after the account is deleted. */
  resetStores?: () => void;
}

/** What belongs to the signed-in person and, for admins, to the current team. */
export function SettingsPage({ learn = null, resetStores }: SettingsPageProps) {
  const tx = useTx();
  const lang = useLanguage();
  const me = useMe().data ?? null;
  const [theme, setTheme] = useTheme();
  const moderation = useBlocksAvailable();
  if (!me) return null;
  const workspace = me.workspaces.find((w) => w.id === me.workspaceId) ?? null;
  const admin = workspace?.role === 'admin';
  const themes: { value: Theme; label: string }[] = [
    { value: 'system', label: tx('Auto') },
    { value: 'light', label: tx('Light') },
    { value: 'dark', label: tx('Dark') },
  ];

  return (
    <div className="st-page">
      <header className="tw-page-head st-head">
        <div className="tw-row">
          <h1>{tx('Settings')}</h1>
          {learn}
        </div>
        <p className="tw-muted">{tx('Profile, workspace, and notification preferences.')}</p>
      </header>
      <Section title={t(lang, 'ui.language')}>
        <LanguagePicker description />
      </Section>
      <Section title={tx('Profile')}>
        <AvatarEditor user={me.user} />
        <ProfileSection user={me.user} />
        <StatusEditor user={me.user} />
        <ChangePasswordSection />
      </Section>
      <AccountDeletion resetStores={resetStores} />
      {workspace ? (
        <>
          <MissionSection workspace={workspace} />
          <AgentBudgetSection workspace={workspace} />
          {admin ? <WorkspaceMembersAdmin workspaceId={workspace.id} userId={me.user.id} /> : null}
        </>
      ) : null}
      {workspace && moderation ? <BlockedPeople admin={admin} /> : null}
      <Section title={tx('Notifications')}>
        <p className="tw-muted">{tx('In-app notifications are live — see the bell in the top bar. Browser push and email digests are still to come.')}</p>
      </Section>
      <Section title={tx('Theme')}>
        <p className="tw-muted">{tx('Choose your appearance. Defaults to your system setting.')}</p>
        <SegmentedControl label={tx('Theme')} options={themes} value={theme} onChange={setTheme} />
      </Section>
      <Section title={tx('Usage statistics')}>
        <UsageStatsToggle />
      </Section>
      <Section title={tx('Help')}>
        <p className="tw-muted">{tx("Found a bug or have a question? Email us and we'll get back to you.")}</p>
        <a href={`mailto:${SUPPORT_EMAIL}?subject=${SUPPORT_SUBJECT}`}>{t(lang, 'ui.emailHelpAddress', { address: SUPPORT_EMAIL })}</a>
      </Section>
    </div>
  );
}
