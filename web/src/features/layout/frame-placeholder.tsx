import type { CSSProperties } from 'react';
import { MessageListPlaceholder } from '../messages';
import { SidebarRowsPlaceholder } from '../sidebar';
import { BrandLockup } from '../../shared/ui/brand-lockup';
import { pageStorage } from '../../shared/ui/page-storage';
import { Skeleton } from '../../shared/ui/skeleton';
import { readSidebarState, shownWidth, usableMaxWidth } from './sidebar-state';
import './conversation-screens.css';
import './frame-placeholder.css';

/**
 * A conversation screen's stand-in (its heading, message rows and composer) while it is not yet known
 * which conversation opens. `announce` says "Loading…" to assistive technology from the message pane.
 */
export function ConversationPlaceholder({ announce = true }: { announce?: boolean }) {
  return (
    <div className="conv-screen" aria-busy="true">
      <div className="conv-main">
        <div className="conv-head conv-head-skel" aria-hidden="true">
          <Skeleton width={140} height={14} />
        </div>
        <MessageListPlaceholder announce={announce} />
        <div className="composer-skel" aria-hidden="true" />
      </div>
    </div>
  );
}

/**
 * The signed-in frame drawn at once while the user record and the session's file access load: top bar,
 * rail, sidebar at its stored width, and a conversation's stand-in, each where the frame will put it,
 * so the screen fills in instead of appearing from white. `status` is the one text read out meanwhile.
 */
export function FramePlaceholder({ status }: { status: string }) {
  const stored = readSidebarState(pageStorage());
  const width = shownWidth(stored, usableMaxWidth(typeof window === 'undefined' ? null : window.innerWidth));
  const style = { '--sidebar-width': `${width}px` } as CSSProperties;
  return (
    <>
      <div className={stored.collapsed ? 'shell sidebar-collapsed' : 'shell'} style={style} aria-busy="true" data-placeholder="frame">
        <div className="tw-topbar" aria-hidden="true">
          <Skeleton width={28} height={28} />
          <span className="tw-topbar-brand">
            <BrandLockup size={24} />
          </span>
          <div className="tw-topbar-search">
            <Skeleton width={520} height={33} shape="pill" />
          </div>
          <div className="tw-topbar-end">
            <Skeleton width={28} height={28} shape="round" />
            <Skeleton width={72} height={12} />
          </div>
        </div>
        <div className="ws-rail" aria-hidden="true">
          <span className="ws-chip-skel" />
        </div>
        <div className="sidebar-pane" aria-hidden="true">
          <div className="sidebar">
            <div className="side-skel-name">
              <Skeleton width={120} height={12} />
            </div>
            <div className="side-group">
              <SidebarRowsPlaceholder count={7} />
            </div>
            <div className="side-group">
              <div className="side-skel-head">
                <Skeleton width={64} height={8} />
              </div>
              <SidebarRowsPlaceholder count={4} />
            </div>
            <div className="side-group">
              <div className="side-skel-head">
                <Skeleton width={96} height={8} />
              </div>
              <SidebarRowsPlaceholder count={3} />
            </div>
          </div>
        </div>
        <main className="tw-content">
          <div className="tw-content-row">
            <div className="tw-routed">
              <ConversationPlaceholder announce={false} />
            </div>
          </div>
        </main>
      </div>
      {/* Beside the frame, not in its grid, whose cells scroll. */}
      <div className="tw-sr-only" role="status">
        {status}
      </div>
    </>
  );
}
