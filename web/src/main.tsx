import './ui/fonts.css';
import './ui/app.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BootScreen } from './app/boot-screen';
import { resolvedLanguage, startLanguageTracking } from './i18n/language-state';
import { startLocaleWatcher } from './i18n/load-locale';
import { t } from './i18n/translate';

async function boot(): Promise<void> {
  startLanguageTracking();
  const root = document.getElementById('root');
  if (!root) return;
  // The first screen waits for the language in use, so it is drawn once.
  await startLocaleWatcher();
  createRoot(root).render(
    <StrictMode>
      <BootScreen message={t(resolvedLanguage(), 'ui.starting')} />
    </StrictMode>,
  );
}

void boot();
