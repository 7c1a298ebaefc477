import { afterEach, describe, expect, it } from 'vitest';
import { viewerStore } from '../features/files/viewer-store';
import { paneStore } from '../shared/panes/pane-store';
import { applyPresenceEvent } from '../features/members/presence-live';
import { presenceStore } from '../features/members/presence-store';
import { agentRunsStore } from '../features/thread/agent-runs-store';
import { resetUiStores } from './ui-stores';

afterEach(() => localStorage.clear());

describe('resetUiStores', () => {
  it('reset clears everything but the two widths', () => {
    paneStore.getState().setDetailsWidth(600);
    paneStore.getState().setThreadWidth(300);
    applyPresenceEvent(presenceStore, { type: 'presence.update', memberId: 'm1', status: 'online' });
    paneStore.getState().openThread('c1', 'r1');
    paneStore.getState().openMobileDrawer();
    agentRunsStore.getState().beginRun('r1', 'a1', 'mention');
    viewerStore.getState().openViewer({ key: 'k', name: 'a.png', contentType: 'image/png', size: 1, url: '/f/k' });
    resetUiStores();
    expect(presenceStore.getState().presence.size).toBe(0);
    expect(paneStore.getState().threadConvId).toBeNull();
    expect(paneStore.getState().mobileDrawerOpen).toBe(false);
    expect(agentRunsStore.getState().agentRuns.size).toBe(0);
    expect(viewerStore.getState().viewerFile).toBeNull();
    const s = paneStore.getState();
    expect([s.detailsWidth, s.threadWidth]).toEqual([600, 300]);
  });
});
