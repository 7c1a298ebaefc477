import { Globe } from 'lucide-react';
import { useId } from 'react';
import { useLanguage, useLanguagePreference } from './hooks';
import { systemLanguage } from './language-state';
import { LANGUAGES, languageLabel, type LanguagePreference } from './languages';
import { chooseLanguage } from './server-sync';
import { t } from './translate';

/** The language picker: "system" first, then every language in its own name. */
export function LanguagePicker({ compact = false, description = false }: { compact?: boolean; description?: boolean }) {
  const lang = useLanguage();
  const preference = useLanguagePreference();
  const id = useId();
  const hintId = `${id}-hint`;
  const system = languageLabel(systemLanguage());
  const systemDefault = t(lang, 'ui.systemDefault');
  const fullSystemText = `${systemDefault} (${system})`;
  return (
    <div className={compact ? 'tw-language-picker compact' : 'tw-language-picker'}>
      <label htmlFor={id} className="tw-language-label">
        <Globe aria-hidden="true" size={16} />
        <span className={compact ? 'tw-sr-only' : undefined}>{t(lang, 'ui.language')}</span>
      </label>
      <select
        id={id}
        className="tw-select"
        value={preference}
        title={preference === 'system' ? fullSystemText : undefined}
        aria-describedby={description ? hintId : undefined}
        onChange={(event) => {
          void chooseLanguage(event.target.value as LanguagePreference);
        }}
      >
        <option value="system">{compact ? `${system} · ${systemDefault}` : fullSystemText}</option>
        {LANGUAGES.map((l) => (
          <option key={l.code} value={l.code} lang={l.code}>
            {l.label}
          </option>
        ))}
      </select>
      {description ? (
        <p id={hintId} className="tw-language-hint">
          {t(lang, 'ui.chooseYourDisplayLanguageThisIsSavedOnThisDevice')}
        </p>
      ) : null}
    </div>
  );
}
