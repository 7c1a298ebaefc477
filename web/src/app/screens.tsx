// The screens that no start draws first, each in a chunk of its own. Opening a conversation, the most common
// start by far, then loads, parses and runs only the chat's code; the rest is fetched once the first screen
// is painted and the page is idle (`preloadScreensInTurn`), so a later visit finds its screen already loaded.
import { lazy, Suspense, useEffect, useState, type ComponentType, type ReactNode } from 'react';
import { useLanguage } from '../shared/i18n/hooks';
import { translateText } from '../shared/i18n/translate';
import { codeOnUse } from '../shared/ui/code-on-use';
import { useFirstPaintDone } from '../shared/ui/first-paint';
import { popupCode } from '../features/messages/popups';
import { modalDialogCode } from '../shared/ui/modal';
import { overflowMenuCode } from '../shared/ui/overflow-menu';
import { boardPageCode, orgChartPageCode } from './screen-code';

type Loader<P> = () => Promise<ComponentType<P>>;

// Each settles once its code is there and never rejects.
const loaders: (() => Promise<unknown>)[] = [];
/** The loaders of the screens an address opens by itself, by that address. */
const loadersByPath = new Map<string, () => Promise<unknown>>();
// The code of the menus, dialogs and popups, which the first screen draws closed, comes first.
loaders.push(overflowMenuCode.preload, modalDialogCode.preload, popupCode.preload);

/**
 * A screen whose code is loaded on its first use, or by `preloadScreensInTurn` or `preloadScreenAt`, whichever
 * comes first. Once its code is there it renders without suspending: a screen whose code came before the
 * first render is drawn in that render, not after a fallback (which the renderer keeps on screen for a
 * while once shown).
 */
function screen<P extends object>(load: Loader<P>, path?: string): ComponentType<P> {
  const code = codeOnUse(load);
  loaders.push(code.preload);
  if (path) loadersByPath.set(path, code.preload);
  const Lazy = lazy(() => code.load().then((component) => ({ default: component })));
  return function LoadedScreen(props: P) {
    // Chosen once per mount: switching a mounted screen from one to the other would mount it afresh.
    const [Loaded] = useState(() => code.loaded());
    return Loaded ? <Loaded {...props} /> : <Lazy {...props} />;
  };
}

/**
 * Starts loading the code of the screen the address `path` opens, when it is one of these screens; settles
 * once it is loaded (at once otherwise), never rejects.
 */
export function preloadScreenAt(path: string): Promise<unknown> {
  return loadersByPath.get(path)?.() ?? Promise.resolve();
}

/**
 * Runs `fn` once the page is idle: in an idle callback where the engine has them (WebKitGTK has none),
 * else in a timer after `fallbackMs`. Answers a cancel.
 */
function whenIdle(fn: () => void, timeoutMs: number, fallbackMs: number): () => void {
  if (typeof requestIdleCallback !== 'function') {
    const timer = setTimeout(fn, fallbackMs);
    return () => clearTimeout(timer);
  }
  const handle = requestIdleCallback(fn, { timeout: timeoutMs });
  return () => cancelIdleCallback(handle);
}

/**
 * Loads the screens' code one screen at a time, each once the one before has run and the page is idle
 * again: asked for all at once, starting their requests and running their code held the page for one task
 * of 20 to 50 ms, which a click or a frame of the first screen had to wait for. Answers a cancel.
 */
export function preloadScreensInTurn(): () => void {
  let cancel: (() => void) | null = null;
  let stopped = false;
  const next = (i: number) => {
    if (stopped || i >= loaders.length) return;
    void loaders[i]!().then(() => {
      if (!stopped) cancel = whenIdle(() => next(i + 1), 1000, 0);
    });
  };
  cancel = whenIdle(() => next(0), 2000, 500);
  return () => {
    stopped = true;
    cancel?.();
  };
}

/**
 * Rendered once a user is signed in: when the first signed-in screen has been painted and the page is idle,
 * the other screens' code is fetched and run, so that moving to one of them draws it at once.
 */
export function PreloadScreens(): null {
  const painted = useFirstPaintDone();
  useEffect(() => (painted ? preloadScreensInTurn() : undefined), [painted]);
  return null;
}

/** The pane's stand-in for the moment a screen's code is on its way. */
function ScreenLoading() {
  const lang = useLanguage();
  return (
    <div className="tw-muted tw-screen-loading" role="status">
      {translateText(lang, 'loading…')}
    </div>
  );
}

/** A screen loaded on use, standing in with a status line until its code is there. */
export function Screen({ children }: { children: ReactNode }) {
  return <Suspense fallback={<ScreenLoading />}>{children}</Suspense>;
}

export const SignupPage = screen(() => import('../features/account/signup-page').then((m) => m.SignupPage));
export const PasswordResetPage = screen(() => import('../features/account/password-reset-page').then((m) => m.PasswordResetPage));
export const InvitePage = screen(() => import('../features/account/invite-page').then((m) => m.InvitePage));
export const NewTeamPage = screen(() => import('../features/account/new-team-page').then((m) => m.NewTeamPage));
export const InviteLinksDialog = screen(() => import('../features/account/invite-links-dialog').then((m) => m.InviteLinksDialog));
export const MembersPage = screen(() => import('../features/members/members-page').then((m) => m.MembersPage));
export const ReportsPage = screen(() => import('../features/members/reports-page').then((m) => m.ReportsPage));
export const BotsPage = screen(() => import('../features/agents/components/bots-page').then((m) => m.BotsPage));
export const AgentPage = screen(() => import('../features/agents/components/agent-page').then((m) => m.AgentPage));
export const BotWorkspacesPage = screen(() =>
  import('../features/bot-workspaces/components/bot-workspaces-page').then((m) => m.BotWorkspacesPage),
);
export const BoardPage = screen(() => boardPageCode().then((m) => m.BoardPage), '/board');
export const GoalsPage = screen(() => import('../features/goals/components/goals-page').then((m) => m.GoalsPage));
export const FilesPage = screen(() => import('../features/files/files-page').then((m) => m.FilesPage));
export const OrgChartPage = screen(() => orgChartPageCode().then((m) => m.OrgChartPage), '/org');
export const ApprovalsPage = screen(() => import('../features/approvals/components/approvals-page').then((m) => m.ApprovalsPage));
export const NeedsYouScreen = screen(() => import('../features/approvals/components/needs-you-screen').then((m) => m.NeedsYouScreen));
export const AnalyticsPage = screen(() => import('../features/analytics/components/analytics-page').then((m) => m.AnalyticsPage));
export const AutomationPage = screen(() => import('../features/onboarding/automation-page').then((m) => m.AutomationPage));
export const WelcomePage = screen(() => import('../features/onboarding/welcome-page').then((m) => m.WelcomePage));
export const SettingsPage = screen(() => import('../features/settings/settings-page').then((m) => m.SettingsPage));
export const BillingPage = screen(() => import('../features/billing/components/billing-page').then((m) => m.BillingPage));

// Parts of the frame that mount only once the first screen is painted (the bell, the member panel, the file
// viewer): their code is not in the start's either, and loads with the screens'.
export const NotificationBell = screen(() => import('../features/notifications/notification-bell').then((m) => m.NotificationBell));
export const MemberDetailsPanel = screen(() => import('../features/members/member-details-panel').then((m) => m.MemberDetailsPanel));
export const FileViewer = screen(() => import('../features/files/file-viewer').then((m) => m.FileViewer));
