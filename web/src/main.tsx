import './ui/fonts.css';
import './ui/app.css';
import { boot } from './app/boot';
import { normaliseDocumentPath } from './app/document-path';
import { startLanguageTracking } from './i18n/language-state';
import { startLocaleWatcher } from './i18n/load-locale';
import { initCrashReporter } from './telemetry/crash-reporter';
import { initUsageReporter, markInstallState, pageStorage } from './telemetry/usage-reporter';
import { initTheme } from './theme/theme';

normaliseDocumentPath();
markInstallState(pageStorage());
initTheme();
startLanguageTracking();
void startLocaleWatcher();
initCrashReporter();
initUsageReporter();
void boot();
