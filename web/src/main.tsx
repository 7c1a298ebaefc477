import './shared/ui/fonts.css';
import './shared/ui/app.css';
// Before the page's other modules, so the first screen's requests start while those are still to run (it also
// puts the document's path in the routes' form).
import './first-requests';
import { boot } from './app/boot';
import { startLanguageTracking } from './shared/i18n/language-state';
import { startLocaleWatcher } from './shared/i18n/load-locale';
import { initCrashReporter } from './features/telemetry/crash-reporter';
import { isShellHost } from './host/is-shell-host';
import { initUsageReporter, markInstallState, pageStorage } from './features/telemetry/usage-reporter';
import { initTheme } from './shared/theme/theme';

markInstallState(pageStorage());
initTheme();
startLanguageTracking();
void startLocaleWatcher();
// The shell injects its global before any script runs, so whether it carries the page is known from the start.
initCrashReporter(isShellHost());
initUsageReporter(isShellHost());
void boot();
