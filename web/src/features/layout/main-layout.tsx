import { Menu, PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { useEffect, type CSSProperties, type ReactNode } from 'react';
import { Link, Outlet, useLocation, useNavigate } from 'react-router';
import type { MeAnswer } from '../../../../protocol/src/api';
import { signOut } from '../auth';
import { useConversations } from '../conversations';
import { useMembers } from '../../shared/member-directory/members-query';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { useShellStore } from '../../host/shell-store';
import { Sidebar } from '../sidebar';
import { BrandLockup } from '../../shared/ui/brand-lockup';
import { OverflowMenu } from '../../shared/ui/overflow-menu';
import { useConsoleAllowed } from '../../shared/session/admin-access';
import { useFirstPaintDone } from '../../shared/ui/first-paint';
import { paneStore, usePaneStore } from '../../shared/panes/pane-store';
import { hoursSinceActivity, spectatorBannerPhrase } from './activity-age';
import { t } from '../../shared/i18n/translate';
import { useSidebarLayout } from './use-sidebar-layout';
import { WorkspaceRail } from './workspace-rail';
import { useMe } from '../../shared/session/session-queries';
import './conversation-screens.css';

/** The screens of other features the frame shows; each is a component without required properties. */
export interface MainLayoutSlots {
  search?: ReactNode;
  bell?: ReactNode;
  billingBanner?: ReactNode;
  detailsPanel?: ReactNode;
  fileViewer?: ReactNode;
  statusBar?: ReactNode;
}

function SpectatorBanner() {
  const tx = useTx();
  const lang = useLanguage();
  const conversations = useConversations();
  const banner = spectatorBannerPhrase(hoursSinceActivity(conversations.data?.conversations ?? [], Date.now()), lang);
  return (
    <div className="spectator-banner" role="status">
      <span className="live-dot" aria-hidden="true" />
      <strong>{tx('LIVE')}</strong>
      <div>{tx(banner.phrase, banner.values)}</div>
      <Link to="/signup">{t(lang, 'ui.getTidewren')}</Link>
    </div>
  );
}

function AccountMenu({ me }: { me: MeAnswer }) {
  const lang = useLanguage();
  const navigate = useNavigate();
  const handle = me.user?.handle;
  const name = handle ? '@' + handle : 'me';
  // Whether the menu offers the console matters only once it is opened, not to the first screen.
  const later = useFirstPaintDone();
  const offersConsole = useConsoleAllowed(me.user?.id, !me.spectator && later);
  const items = [
    { label: t(lang, 'ui.members'), onSelect: () => navigate('/members') },
    { label: t(lang, 'ui.settings'), onSelect: () => navigate('/settings') },
    { label: t(lang, 'ui.billing'), onSelect: () => navigate('/settings/billing') },
  ];
  if (offersConsole) items.push({ label: t(lang, 'ui.admin'), onSelect: () => navigate('/admin') });
  items.push({ label: t(lang, 'ui.signOutName', { name }), danger: true, onSelect: () => void signOut() } as (typeof items)[number]);
  return (
    <OverflowMenu title={t(lang, 'ui.accountName', { name })} items={items} align="end">
      <span className="tw-account-name">{name}</span>
    </OverflowMenu>
  );
}

/** The frame of every signed-in screen. */
export function MainLayout(slots: MainLayoutSlots = {}) {
  const lang = useLanguage();
  const tx = useTx();
  const me = useMe().data ?? null;
  const spectator = me?.spectator === true;
  // The frame keeps the member directory loaded; screens read it from the query cache.
  useMembers();
  const location = useLocation();
  const drawerOpen = usePaneStore((s) => s.mobileDrawerOpen);
  const update = useShellStore((s) => s.update);
  const layout = useSidebarLayout();
  // The bell, the billing notice and the side panels show nothing of the first screen.
  const later = useFirstPaintDone();

  useEffect(() => {
    paneStore.getState().closeMobileDrawer();
  }, [location.pathname]);

  const classes = ['shell'];
  if (spectator) classes.push('spectating');
  if (drawerOpen) classes.push('drawer-open');
  if (update) classes.push('has-statusbar');
  if (layout.collapsed) classes.push('sidebar-collapsed');
  if (layout.resizing) classes.push('sidebar-resizing');
  const style = { '--sidebar-width': `${layout.width}px` } as CSSProperties;
  const toggleLabel = tx(layout.collapsed ? 'Expand sidebar' : 'Collapse sidebar');

  return (
    <div className={classes.join(' ')} style={style}>
      {spectator ? <SpectatorBanner /> : null}
      <header className="tw-topbar">
        <button
          type="button"
          className="tb-btn mobile-menu"
          aria-label={t(lang, drawerOpen ? 'ui.closeMenu' : 'ui.openMenu')}
          onClick={() => paneStore.getState().toggleMobileDrawer()}
        >
          <Menu size={16} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="tb-btn sidebar-toggle"
          aria-label={toggleLabel}
          title={toggleLabel}
          aria-expanded={!layout.collapsed}
          aria-controls="workspace-sidebar"
          onClick={layout.toggle}
        >
          {layout.collapsed ? (
            <PanelLeftOpen size={16} aria-hidden="true" className="tw-flip-rtl" />
          ) : (
            <PanelLeftClose size={16} aria-hidden="true" className="tw-flip-rtl" />
          )}
        </button>
        <Link to="/" aria-label="Tidewren" className="tw-topbar-brand">
          <BrandLockup size={24} />
        </Link>
        <div className="tw-topbar-search">{slots.search ?? null}</div>
        <div className="tw-topbar-end">
          {me && !spectator ? (
            <>
              {later ? (slots.bell ?? null) : null}
              <AccountMenu me={me} />
            </>
          ) : null}
        </div>
      </header>
      {me ? <WorkspaceRail me={me} /> : null}
      <div className="sidebar-pane">
        <Sidebar
          edge={
            <div
              role="separator"
              tabIndex={0}
              className="sidebar-handle"
              aria-orientation="vertical"
              aria-label={tx('Resize sidebar')}
              title={tx('Drag to resize')}
              aria-controls="workspace-sidebar"
              aria-valuemin={0}
              aria-valuemax={layout.maxWidth}
              aria-valuenow={layout.width}
              onPointerDown={layout.startResize}
              onPointerMove={layout.moveResize}
              onPointerUp={layout.endResize}
              onPointerCancel={layout.endResize}
              onLostPointerCapture={layout.endResize}
              onDoubleClick={layout.reset}
              onKeyDown={layout.keyResize}
            />
          }
        />
      </div>
      {drawerOpen ? (
        <button type="button" className="drawer-scrim" aria-label={t(lang, 'ui.closeMenu')} onClick={() => paneStore.getState().closeMobileDrawer()} />
      ) : null}
      <main className="tw-content">
        {!spectator && later ? (slots.billingBanner ?? null) : null}
        <div className="tw-content-row">
          <div className="tw-routed">
            <Outlet />
          </div>
          {later ? (slots.detailsPanel ?? null) : null}
        </div>
      </main>
      {later ? (slots.fileViewer ?? null) : null}
      {slots.statusBar ?? null}
    </div>
  );
}
