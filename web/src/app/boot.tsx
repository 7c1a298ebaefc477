import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { setServerOrigin } from '../api/server-origin';
import { setTokenStore } from '../api/token-store';
import { resolvedLanguage, setSystemLocales } from '../i18n/language-state';
import { loadLocale } from '../i18n/load-locale';
import { t } from '../i18n/translate';
import { queueShellLink } from '../links/shell-link-buffer';
import { isShellHost } from '../shell/is-shell-host';
import { loadShellBridge, setShellBridge } from '../shell/shell-bridge';
import { useShellStore } from '../shell/shell-store';
import { startShellBridge, type BootResult } from '../shell/start-shell-bridge';
import { updateEventError } from '../shell/update-controls';
import { installExternalLinkInterceptor } from '../outside-links/external-links';
import { setCrashAppVersion } from '../telemetry/crash-reporter';
import { setUsageAppVersion } from '../telemetry/usage-reporter';
import { App } from './app';
import { ErrorBoundary } from './error-boundary';
import { reportCrash } from './report-crash';

/** The one screen of a shell whose configuration cannot be used. */
export function BootError({ error }: { error: string }) {
  return (
    <div className="tw-fullscreen tw-boot-error" role="alert">
      <p>{t(resolvedLanguage(), 'shell.bootError', { error })}</p>
    </div>
  );
}

let removeInterceptor: (() => void) | null = null;

/** Connects to the shell when there is one, with the page's own callbacks. */
export async function connectShell(host: object = globalThis): Promise<BootResult> {
  const bridge = isShellHost(host) ? await loadShellBridge(host) : null;
  setShellBridge(bridge);
  // One interceptor for the page's bridge, replacing any earlier one.
  removeInterceptor?.();
  removeInterceptor = bridge && typeof document !== 'undefined' ? installExternalLinkInterceptor(bridge, document) : null;
  const shell = useShellStore.getState();
  return startShellBridge(bridge, {
    setServerOrigin,
    onConfig: (config) => {
      shell.setConfig(config);
      setCrashAppVersion(config?.version);
      setUsageAppVersion(config?.version);
      setSystemLocales(config.systemLocales);
    },
    setTokenStore,
    onLink: queueShellLink,
    onSecretDown: () => shell.setSecretDown(true),
    onUpdate: (version) => shell.setUpdate(version),
    onUpdateError: (payload) => reportCrash({ type: 'error', ...updateEventError(payload), stack: '' }),
    onNativeCrash: (crash) => reportCrash({ type: 'error', name: crash.name, message: crash.message, stack: crash.stack }),
  });
}

/** Runs once the script has loaded: the shell, the first language chunk, then the application or the boot error. */
export async function boot(host: object = globalThis, element: HTMLElement | null = document.getElementById('root')): Promise<void> {
  const result = await connectShell(host);
  await loadLocale(resolvedLanguage());
  if (!element) return;
  const root = createRoot(element);
  if (result.shell && !result.ok) {
    root.render(<BootError error={result.error} />);
    return;
  }
  root.render(
    <StrictMode>
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    </StrictMode>,
  );
}
