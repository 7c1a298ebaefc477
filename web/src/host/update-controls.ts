import { reportCrash } from '../shared/telemetry/report-crash';
import type { UpdateErrorPayload } from './start-shell-bridge';
import { shellBridge } from './host';
import { invokeCommand, type ShellBridge } from './shell-bridge';
import { useShellStore } from './shell-store';

export interface UpdateReport {
  name: string;
  message: string;
}

const folded = (text: string) => text.replace(/\s+/g, ' ').trim();

function rejectionDetail(rejection: unknown): string {
  if (rejection instanceof Error) return rejection.message;
  if (typeof rejection === 'string') return rejection;
  const message = (rejection as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : '';
}

/** The report of a refused or failed "update_apply". */
export function updateInstallError(rejection: unknown): UpdateReport {
  const detail = folded(rejectionDetail(rejection)).slice(0, 200);
  return { name: 'UpdateError', message: 'update install failed' + (detail ? ': ' + detail : '') };
}

/** The report of a failed update the shell announced: its stage, its kind cut short, and an HTTP status when the detail is one. */
export function updateEventError(payload: UpdateErrorPayload): UpdateReport {
  const stage = payload.stage === 'check' ? 'check' : 'install';
  const status = /^[1-5]\d\d$/.test(payload.detail) ? ` (${payload.detail})` : '';
  return { name: 'UpdateError', message: `update ${stage} failed: ${payload.kind.slice(0, 40)}${status}` };
}

const busy = () => {
  const status = useShellStore.getState().updateStatus;
  return status === 'checking' || status === 'installing';
};

/** Asks the shell whether an update is out; never overlaps another check or an install, never rejects. */
export async function checkForUpdate(bridge: ShellBridge | null = shellBridge()): Promise<void> {
  const store = useShellStore.getState();
  if (!bridge || !store.config || !store.config.updatesEnabled || busy()) return;
  store.setUpdateStatus('checking');
  let answer: unknown;
  try {
    answer = await invokeCommand(bridge, 'update_check');
  } catch {
    useShellStore.getState().setUpdateStatus('check_failed');
    return;
  }
  const version = typeof answer === 'string' && answer !== '' ? answer : null;
  const after = useShellStore.getState();
  after.setUpdate(version);
  after.setUpdateStatus(version ? 'idle' : 'current');
}

/** Installs the waiting update; on success the shell restarts the application. Never rejects. */
export async function applyUpdate(bridge: ShellBridge | null = shellBridge(), report = reportCrash): Promise<void> {
  const store = useShellStore.getState();
  if (!bridge || !store.update || busy()) return;
  store.setUpdateStatus('installing');
  try {
    await invokeCommand(bridge, 'update_apply');
  } catch (err) {
    useShellStore.setState({ update: null, updateStatus: 'install_failed', notice: 'update_failed' });
    try {
      report({ type: 'error', ...updateInstallError(err), stack: '' });
    } catch {
      // The notice is shown either way.
    }
  }
}
