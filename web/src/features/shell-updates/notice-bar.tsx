import { useEffect } from 'react';
import { useLanguage } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { useShellStore } from '../../host/shell-store';
import { LiveRegion } from '../../shared/ui/live-region';

export const NOTICE_MS = 6000;

/** The keychain warning and the one notice, each with its dismiss button. */
export function NoticeBar() {
  const lang = useLanguage();
  const secretDown = useShellStore((s) => s.secretDown);
  const notice = useShellStore((s) => s.notice);

  // A new notice clears itself; the same one raised again keeps its first timer.
  useEffect(() => {
    if (notice === null) return;
    const timer = setTimeout(() => useShellStore.getState().setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const entries: { key: string; text: string; dismiss: () => void }[] = [];
  if (secretDown) entries.push({ key: 'secret', text: t(lang, 'shell.secretDown'), dismiss: () => useShellStore.getState().setSecretDown(false) });
  if (notice) entries.push({ key: 'notice', text: t(lang, 'shell.notice.' + notice), dismiss: () => useShellStore.getState().setNotice(null) });
  // One region per kind stays mounted and holds its text alone, so each notice is read once, without its
  // button and without the other kind's text again; the bar itself comes and goes with its entries.
  return (
    <>
      {entries.length === 0 ? null : (
        <div className="tw-notice-bar">
          {entries.map((entry) => (
            <div key={entry.key} className="tw-notice">
              {/* A block of its own: WebKitGTK leaves the text of a span that is a flex item beside a
                  button out of the accessibility tree, so a screen reader would find only "Dismiss". */}
              <div className="tw-notice-text">{entry.text}</div>
              <button type="button" className="tb-btn" aria-label={t(lang, 'shell.dismiss')} onClick={entry.dismiss}>
                ×
              </button>
            </div>
          ))}
        </div>
      )}
      <LiveRegion text={secretDown ? t(lang, 'shell.secretDown') : ''} />
      <LiveRegion text={notice ? t(lang, 'shell.notice.' + notice) : ''} />
    </>
  );
}
