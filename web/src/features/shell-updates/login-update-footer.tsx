import { useLanguage, useTxRich } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { applyUpdate, checkForUpdate } from '../../host/update-controls';
import { currentHost } from '../../host/host';
import { useShellStore, type ShellState } from '../../host/shell-store';

function statusLine(s: Pick<ShellState, 'config' | 'update' | 'updateStatus'>): { key: string; failed: boolean } | null {
  if (!s.config?.updatesEnabled) return { key: 'shell.update.disabled', failed: false };
  switch (s.updateStatus) {
    case 'checking':
      return { key: 'shell.update.checking', failed: false };
    case 'installing':
      return { key: 'shell.update.installing', failed: false };
    case 'check_failed':
      return { key: 'shell.update.checkFailed', failed: true };
    case 'install_failed':
      return { key: 'shell.notice.update_failed', failed: true };
  }
  if (s.update) return { key: 'shell.update', failed: false };
  if (s.updateStatus === 'current') return { key: 'shell.update.current', failed: false };
  return null;
}

function buttonKey(s: Pick<ShellState, 'update' | 'updateStatus'>): string {
  if (s.updateStatus === 'installing') return 'shell.update.installing';
  if (s.updateStatus === 'checking') return 'shell.update.checking';
  return s.update ? 'shell.update.install' : 'shell.update.check';
}

/** The version and the update button at the foot of the sign-in page; only in the shell. */
export function LoginUpdateFooter() {
  const lang = useLanguage();
  const txRich = useTxRich();
  const config = useShellStore((s) => s.config);
  const update = useShellStore((s) => s.update);
  const updateStatus = useShellStore((s) => s.updateStatus);
  if (!currentHost().offersUpdates || !config) return null;
  const busy = updateStatus === 'checking' || updateStatus === 'installing';
  const line = statusLine({ config, update, updateStatus });
  return (
    <footer className="tw-login-update">
      <p className="tw-small tw-muted">
        {txRich('Tidewren v{version}', { version: <span style={{ fontFamily: 'var(--font-mono)' }}>{config.version}</span> })}
      </p>
      {config.updatesEnabled ? (
        <button type="button" className="tw-btn" disabled={busy} onClick={() => void (update ? applyUpdate() : checkForUpdate())}>
          {t(lang, buttonKey({ update, updateStatus }))}
        </button>
      ) : null}
      <p className={line?.failed ? 'tw-small tw-alert' : 'tw-small'} role={line?.failed ? 'alert' : 'status'} aria-live="polite">
        {line ? t(lang, line.key, { version: update }) : ''}
      </p>
    </footer>
  );
}
