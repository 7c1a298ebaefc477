import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { useLanguage } from '../shared/i18n/hooks';
import { translateText } from '../shared/i18n/translate';

/**
 * The screens away from the conversations, each loaded when its address is first opened: a conversation
 * opening the page then reads, compiles and runs only its own screens' code, not the board's, the
 * console's or the settings'. The bundler gives every screen (and what only it uses) a file of its own.
 */
function screen<P extends object>(load: () => Promise<ComponentType<P>>) {
  return lazy(async () => ({ default: await load() }));
}

export const SignupPage = screen(() => import('../features/account/signup-page').then((m) => m.SignupPage));
export const PasswordResetPage = screen(() => import('../features/account/password-reset-page').then((m) => m.PasswordResetPage));
export const InvitePage = screen(() => import('../features/account/invite-page').then((m) => m.InvitePage));
export const NewTeamPage = screen(() => import('../features/account/new-team-page').then((m) => m.NewTeamPage));
export const AdminRoute = screen(() => import('../features/admin/admin-route').then((m) => m.AdminRoute));
/** The members screen with the invitation dialog it opens for admins. */
export const MembersScreen = screen(async () => {
  const [{ MembersPage }, { InviteLinksDialog }] = await Promise.all([
    import('../features/members/members-page'),
    import('../features/account/invite-links-dialog'),
  ]);
  return function MembersScreen() {
    return <MembersPage inviteDialog={(close) => <InviteLinksDialog admin onClose={close} />} />;
  };
});
export const ReportsPage = screen(() => import('../features/members/reports-page').then((m) => m.ReportsPage));
export const BotsPage = screen(() => import('../features/agents').then((m) => m.BotsPage));
export const AgentPage = screen(() => import('../features/agents').then((m) => m.AgentPage));
export const BotWorkspacesPage = screen(() => import('../features/bot-workspaces/components/bot-workspaces-page').then((m) => m.BotWorkspacesPage));
export const BoardPage = screen(() => import('../features/board/components/board-page').then((m) => m.BoardPage));
export const GoalsPage = screen(() => import('../features/goals/components/goals-page').then((m) => m.GoalsPage));
export const FilesPage = screen(() => import('../features/files/files-page').then((m) => m.FilesPage));
export const OrgChartPage = screen(() => import('../features/org').then((m) => m.OrgChartPage));
export const ApprovalsPage = screen(() => import('../features/approvals').then((m) => m.ApprovalsPage));
export const NeedsYouScreen = screen(() => import('../features/approvals').then((m) => m.NeedsYouScreen));
export const AnalyticsPage = screen(() => import('../features/analytics').then((m) => m.AnalyticsPage));
export const AutomationPage = screen(() => import('../features/onboarding').then((m) => m.AutomationPage));
export const WelcomePage = screen(() => import('../features/onboarding').then((m) => m.WelcomePage));
/** The settings screen with its guide button; `resetStores` clears the page's own stores on sign-out. */
export const SettingsScreen = screen(async () => {
  const [{ SettingsPage }, { LearnButton }] = await Promise.all([import('../features/settings/settings-page'), import('../features/learn')]);
  return function SettingsScreen({ resetStores }: { resetStores: () => void }) {
    return <SettingsPage learn={<LearnButton page="settings" />} resetStores={resetStores} />;
  };
});
export const BillingPage = screen(() => import('../features/billing/components/billing-page').then((m) => m.BillingPage));

/** A screen's stand-in while its code loads: "loading…", read out, where the screen will be. */
function ScreenLoading() {
  const lang = useLanguage();
  return (
    <div className="tw-fullscreen tw-muted" role="status">
      {translateText(lang, 'loading…')}
    </div>
  );
}

/** Shows a screen loaded on demand once its code is in. */
export function Loaded({ children }: { children: ReactNode }) {
  return <Suspense fallback={<ScreenLoading />}>{children}</Suspense>;
}
