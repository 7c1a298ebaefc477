import { reportCrash, type CrashReport } from '../shared/telemetry/report-crash';
import { invokeCommand, type ShellBridge } from './shell-bridge';

/** What a failure report may say of an address: its origin, never its path, query or mail address. */
function addressForReport(url: string): string {
  try {
    const parsed = new URL(url);
    if (parsed.protocol === 'mailto:') return 'mailto:';
    return `${parsed.protocol}//${parsed.host}`;
  } catch {
    return '(not a url)';
  }
}

function rejectionMessage(err: unknown): string {
  const message = typeof err === 'string' ? err : (err as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message.replace(/\s+/g, ' ').trim().slice(0, 80) : '';
}

/** Asks the shell to open an address with the system's default application; answers whether it did. Never rejects. */
export async function openExternal(bridge: ShellBridge, url: string, report: (r: CrashReport) => void = reportCrash): Promise<boolean> {
  try {
    await invokeCommand(bridge, 'open_external', { url });
    return true;
  } catch (err) {
    try {
      const detail = rejectionMessage(err);
      report({
        type: 'error',
        name: 'OpenExternalError',
        message: `open_external failed: ${addressForReport(url)}${detail ? ` (${detail})` : ''}`,
        stack: '',
      });
    } catch {
      // The page stays where it is either way.
    }
    return false;
  }
}
