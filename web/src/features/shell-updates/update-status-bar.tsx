import './update-status-bar.css';
import { useLanguage } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { applyUpdate } from '../../host/update-controls';
import { useShellStore } from '../../host/shell-store';

/** The offer of a waiting update at the foot of the main layout. */
export function UpdateStatusBar() {
  const lang = useLanguage();
  const update = useShellStore((s) => s.update);
  const status = useShellStore((s) => s.updateStatus);
  if (update === null) return null;
  const checking = status === 'checking';
  return (
    <div className="tw-update-bar" role="status">
      {status === 'installing' ? (
        <>
          <span className="tw-pulse-dot" aria-hidden="true" />
          <div>{t(lang, 'shell.update.installing')}</div>
        </>
      ) : (
        <>
          <div>{t(lang, 'shell.update', { version: update })}</div>
          <button type="button" className="tw-btn tw-btn-small" disabled={checking} onClick={() => void applyUpdate()}>
            {t(lang, 'shell.update.apply')}
          </button>
          <button
            type="button"
            className="tb-btn"
            aria-label={t(lang, 'shell.dismiss')}
            disabled={checking}
            onClick={() => useShellStore.getState().setUpdate(null)}
          >
            ×
          </button>
        </>
      )}
    </div>
  );
}
