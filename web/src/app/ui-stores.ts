// The page's short-lived stores, each owned by its feature, reset together.
import { viewerStore } from '../features/files/viewer-store';
import { paneStore } from '../shared/panes/pane-store';
import { presenceStore } from '../features/members/presence-store';
import { agentRunsStore } from '../features/thread/agent-runs-store';

/** Every short-lived store back to its start (the pane widths stay), as after the account is gone. */
export function resetUiStores(): void {
  presenceStore.getState().reset();
  agentRunsStore.getState().reset();
  paneStore.getState().reset();
  viewerStore.getState().reset();
}
