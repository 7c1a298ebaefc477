import './ui/fonts.css';
import './ui/app.css';
import { boot } from './app/boot';
import { startLanguageTracking } from './i18n/language-state';
import { startLocaleWatcher } from './i18n/load-locale';
import { initTheme } from './theme/theme';

initTheme();
startLanguageTracking();
void startLocaleWatcher();
void boot();
