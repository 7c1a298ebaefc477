import { QueryClientProvider } from '@tanstack/react-query';
import type { QueryClient } from '@tanstack/react-query';
import { Suspense, useEffect, type ReactNode } from 'react';
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from 'react-router';
import type { Attachment, ConversationList } from '../../../protocol/src/api';
import { resetUiStores } from './ui-stores';
import { AdminRoute } from '../features/admin/admin-route';
import { BillingBanner } from '../features/billing/components/billing-banner';
import { LoginPage } from '../features/auth/login-page';
import { ChannelView } from '../features/channel/channel-view';
import { DmView } from '../features/channel/dm-view';
import { viewerStore } from '../features/files/viewer-store';
import { MainLayout } from '../features/layout/main-layout';
import { ConversationPlaceholder, FramePlaceholder } from '../features/layout/frame-placeholder';
import { LearnButton } from '../shared/learn/learn-button';
import { TopbarSearch } from '../features/search/topbar-search';
import { UpdateStatusBar } from '../features/shell-updates/update-status-bar';
import { useConversations } from '../features/conversations/use-conversations';
import { homeChannelOf } from '../features/conversations';
import { useLanguage } from '../shared/i18n/hooks';
import { translateText } from '../shared/i18n/translate';
import { NoticeBar } from '../features/shell-updates/notice-bar';
import { Toasts } from '../shared/ui/toast';
import { useRealtimeFeed } from './realtime-feed';
import { gateFor, loadingShowsFrame, type Registration } from './gates';
import { queryClient as pageQueryClient } from '../shared/api/query-client';
import { useMe, useRegistrationOpen } from '../shared/session/session-queries';
import { useShellIntegration } from './use-shell-integration';
import { useFileTokenReady, useSessionMachinery } from './use-session-machinery';
import { useWorkLive } from './use-work-live';
import { useAccountLive } from './use-account-live';
import { teamOf, useScreensOfTeam } from './team-change';
import {
  AgentPage,
  AnalyticsPage,
  ApprovalsPage,
  AutomationPage,
  BillingPage,
  BoardPage,
  BotsPage,
  BotWorkspacesPage,
  FilesPage,
  FileViewer,
  GoalsPage,
  InviteLinksDialog,
  InvitePage,
  MemberDetailsPanel,
  MembersPage,
  NeedsYouScreen,
  NewTeamPage,
  NotificationBell,
  OrgChartPage,
  PreloadScreens,
  PasswordResetPage,
  ReportsPage,
  Screen,
  SettingsPage,
  SignupPage,
  WelcomePage,
} from './screens';

/** The board opens deliverables in the page's file viewer. */
const openInViewer = (file: Attachment, siblings: readonly Attachment[]) => viewerStore.getState().openViewer(file, siblings);

function conversationsOf(data: unknown): { id: string; kind: string }[] {
  const list = Array.isArray(data) ? data : (data as ConversationList | undefined)?.conversations;
  return Array.isArray(list) ? list : [];
}

/** "/": the first channel, or the welcome screen when there is none. */
export function HomeRedirect() {
  const conversations = useConversations();
  const navigate = useNavigate();
  // Each visit to the root is redirected, also one that comes while this is still shown: sign-up is sent
  // home by the sign-in gate and then sends itself home too, and the second visit can come before the
  // first one's redirect has drawn the channel.
  const visit = useLocation().key;
  // Without a list (still loading, or its request failed) nothing is known about the channels: no redirect
  // until one arrives, so a failed load does not pass for a team without channels.
  const known = conversations.data !== undefined;
  const first = known ? homeChannelOf(conversationsOf(conversations.data)) : null;
  const target = !known ? null : first ? '/c/' + first : '/welcome';
  useEffect(() => {
    // A link handled while the list loaded (the shell's launch link) has moved on already: it wins.
    if (target === null || window.location.pathname !== '/') return;
    navigate(target, { replace: true });
  }, [navigate, target, visit]);
  // Most often a channel opens next: its stand-in fills the pane while the list is on its way.
  return conversations.isPending ? <ConversationPlaceholder /> : null;
}

function Loading({ path }: { path: string }) {
  const lang = useLanguage();
  const text = translateText(lang, 'loading…');
  // The frame's own addresses show the frame at once, its parts standing in until they load.
  if (loadingShowsFrame(path)) return <FramePlaceholder status={text} />;
  return (
    <div className="tw-fullscreen tw-muted" role="status">
      {text}
    </div>
  );
}

function registrationState(query: ReturnType<typeof useRegistrationOpen>): Registration {
  if (!query.isSuccess) return 'unknown';
  return query.data.open ? 'open' : 'closed';
}

/** A part of the frame that mounts after the first screen: nothing stands in while its code loads. */
function Later({ children }: { children: ReactNode }) {
  return <Suspense fallback={null}>{children}</Suspense>;
}

/** The root route: the page-wide machinery, the sign-in gates and the route table. */
export function AppRoutes() {
  useRealtimeFeed();
  useWorkLive();
  useAccountLive();
  const me = useMe();
  const record = me.data ?? null;
  const fileTokenReady = useFileTokenReady(record);
  useSessionMachinery(record);
  // Undefined while the record loads, so links wait until it is known whether a user is signed in.
  useShellIntegration(me.isPending ? undefined : record);
  // Only a visitor who is not signed in is sent by it (to sign-up or sign-in): a signed-in user's start asks nothing.
  const registration = useRegistrationOpen(me.isPending || record === null);
  const location = useLocation();
  const team = teamOf(record);
  const routed = useScreensOfTeam(location, team);

  const gate = gateFor({
    meLoading: me.isPending,
    signedIn: record !== null,
    hasWorkspace: team !== undefined,
    fileTokenReady,
    path: location.pathname,
    search: location.search,
    registration: registrationState(registration),
  });
  if (gate.kind === 'loading') return <Loading path={location.pathname} />;
  if (gate.kind === 'redirect') return <Navigate replace to={gate.to} />;

  return (
    <>
      <NoticeBar />
      {record !== null ? <PreloadScreens /> : null}
      <Routes location={routed}>
        <Route path="/signup" element={<Screen><SignupPage /></Screen>} />
        <Route path="/login" element={<LoginPage />} />
        <Route path="/forgot-password" element={<Screen><PasswordResetPage /></Screen>} />
        <Route path="/reset-password" element={<Screen><PasswordResetPage /></Screen>} />
        <Route path="/invite/:token" element={<Screen><InvitePage /></Screen>} />
        <Route path="/new-team" element={<Screen><NewTeamPage /></Screen>} />
        <Route path="/admin" element={<AdminRoute />} />
        <Route
          element={
            <MainLayout
              search={<TopbarSearch />}
              bell={<Later><NotificationBell /></Later>}
              detailsPanel={<Later><MemberDetailsPanel /></Later>}
              fileViewer={<Later><FileViewer /></Later>}
              statusBar={<UpdateStatusBar />}
              billingBanner={<BillingBanner />}
            />
          }
        >
          <Route index element={<HomeRedirect />} />
          <Route path="/c/:id" element={<ChannelView />} />
          <Route path="/d/:memberId" element={<DmView />} />
          <Route path="/members" element={<Screen><MembersPage inviteDialog={(close) => <InviteLinksDialog admin onClose={close} />} /></Screen>} />
          <Route path="/bots" element={<Screen><BotsPage /></Screen>} />
          <Route path="/workspaces" element={<Screen><BotWorkspacesPage /></Screen>} />
          <Route path="/board" element={<Screen><BoardPage openFile={openInViewer} /></Screen>} />
          <Route path="/goals" element={<Screen><GoalsPage /></Screen>} />
          <Route path="/files" element={<Screen><FilesPage /></Screen>} />
          <Route path="/org" element={<Screen><OrgChartPage /></Screen>} />
          <Route path="/skills" element={<Navigate replace to="/automation" />} />
          <Route path="/agents/:id" element={<Screen><AgentPage /></Screen>} />
          <Route path="/approvals" element={<Screen><ApprovalsPage /></Screen>} />
          <Route path="/needs-you" element={<Screen><NeedsYouScreen /></Screen>} />
          <Route path="/analytics" element={<Screen><AnalyticsPage /></Screen>} />
          <Route path="/automation" element={<Screen><AutomationPage /></Screen>} />
          <Route path="/platform" element={<Navigate replace to="/bots" />} />
          <Route path="/settings" element={<Screen><SettingsPage learn={<LearnButton page="settings" />} resetStores={resetUiStores} /></Screen>} />
          <Route path="/settings/billing" element={<Screen><BillingPage /></Screen>} />
          <Route path="/reports" element={<Screen><ReportsPage /></Screen>} />
          <Route path="/welcome" element={<Screen><WelcomePage /></Screen>} />
        </Route>
      </Routes>
    </>
  );
}

/** What boot renders: the query cache, the router around the routes, and the toast host beside it. */
export function App({ client = pageQueryClient, router }: { client?: QueryClient; router?: (children: ReactNode) => ReactNode }) {
  const routes = <AppRoutes />;
  return (
    <QueryClientProvider client={client}>
      {router ? router(routes) : <BrowserRouter>{routes}</BrowserRouter>}
      <Toasts />
    </QueryClientProvider>
  );
}
