import { useId, useSyncExternalStore } from 'react';
import { useLanguage } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { setUsageConsent, usageConsent } from './usage-reporter';

/** The usage-statistics consent; compact on the sign-in page, with its hint in the settings. */
export function UsageStatsToggle({ compact = false }: { compact?: boolean }) {
  const lang = useLanguage();
  const hintId = useId();
  const checked = useSyncExternalStore(usageConsent.subscribe, usageConsent.get, usageConsent.get);
  return (
    <div className={compact ? 'tw-stats-toggle tw-small' : 'tw-stats-toggle'}>
      <label>
        <input type="checkbox" checked={checked} aria-describedby={hintId} onChange={(e) => setUsageConsent(e.target.checked)} />{' '}
        {t(lang, 'stats.label')}
      </label>
      <p id={hintId} className="tw-small tw-muted">
        {t(lang, 'stats.hint')}
      </p>
    </div>
  );
}
