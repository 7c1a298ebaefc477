import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { setServerOrigin } from '../shared/api/server-origin';
import { setTokenStore } from '../shared/api/token-store';
import { resolvedLanguage, setSystemLocales } from '../shared/i18n/language-state';
import { loadLocale } from '../shared/i18n/load-locale';
import { t } from '../shared/i18n/translate';
import { heldLinkConversation, queueShellLink } from '../features/deep-links/shell-link-buffer';
import { isShellHost } from '../host/is-shell-host';
import { setShellBridge } from '../host/host';
import { loadShellBridge } from '../host/shell-bridge';
import { useShellStore } from '../host/shell-store';
import { startShellBridge, type BootResult } from '../host/start-shell-bridge';
import { updateEventError } from '../host/update-controls';
import { installExternalLinkInterceptor } from '../features/outside-links/external-links';
import { setCrashAppVersion } from '../features/telemetry/crash-reporter';
import { setUsageAppVersion } from '../features/telemetry/usage-reporter';
import { App } from './app';
import { ErrorBoundary } from './error-boundary';
import { reportCrash } from '../shared/telemetry/report-crash';
import { queryClient as pageQueryClient } from '../shared/api/query-client';
import { startFirstScreen, type FirstScreen } from './first-screen';
import { preloadScreenAt } from './screens';
import { startAtHomeChannel } from './document-path';
import { meQueryOptions } from '../shared/session/session-queries';

/** The one screen of a shell whose configuration cannot be used. */
export function BootError({ error }: { error: string }) {
  return (
    <div className="tw-fullscreen tw-boot-error" role="alert">
      <p>{t(resolvedLanguage(), 'shell.bootError', { error })}</p>
    </div>
  );
}

/**
 * How long the first render waits for the user record and the open conversation's messages. When they
 * answer within it (the usual case), the first thing drawn is the signed-in screen itself, drawn once;
 * a slower server gets the loading frame after it, which stands in until they answer.
 */
export const FIRST_SCREEN_WAIT_MS = 120;

/** Settles with the promise, or after `ms` if it is slower; never rejects. */
function settledWithin(promise: Promise<unknown>, ms: number): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    promise.then(done, done);
  });
}

let removeInterceptor: (() => void) | null = null;

/**
 * Connects to the shell when there is one, with the page's own callbacks; `onSessionKnown` runs once the
 * server and the session are known, before the rest of the connection.
 */
export async function connectShell(host: object = globalThis, onSessionKnown?: () => void): Promise<BootResult> {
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
    onSessionKnown,
  });
}

/**
 * Runs once the script has loaded: the shell, the first language chunk, then the application or the boot
 * error. Answers the root it rendered into (null without an element).
 */
export async function boot(host: object = globalThis, element: HTMLElement | null = document.getElementById('root')): Promise<Root | null> {
  // Once the server's address and the session are known, the user record and the newest messages of the
  // conversation the address opens load beside the rest of the shell's connection and the language chunk
  // (in a browser, the page's first module has started them already, and they are not asked for twice),
  // and the screens' queries take the answers over.
  let firstScreen = null as FirstScreen | null;
  const loadFirstScreen = () => {
    if (firstScreen || !element || typeof location === 'undefined') return;
    const path = location.pathname;
    firstScreen = startFirstScreen(path, heldLinkConversation);
  };
  const result = await connectShell(host, loadFirstScreen);
  if (!result.shell) loadFirstScreen();
  const waitForFirstScreen = (!result.shell || result.ok) && firstScreen;
  // The code of a screen in a chunk of its own, when the address opens one, loads within the same wait.
  const screenCode = waitForFirstScreen && typeof location !== 'undefined' ? preloadScreenAt(location.pathname) : null;
  await Promise.all([
    loadLocale(resolvedLanguage()),
    waitForFirstScreen && settledWithin(Promise.all([waitForFirstScreen.settled, screenCode]), FIRST_SCREEN_WAIT_MS),
  ]);
  if (!element) return null;
  const me = pageQueryClient.getQueryData(meQueryOptions().queryKey);
  if (typeof me?.workspaceId === 'string' && me.workspaceId !== '') startAtHomeChannel(firstScreen?.homeChannel() ?? null);
  const root = createRoot(element);
  if (result.shell && !result.ok) {
    root.render(<BootError error={result.error} />);
    return root;
  }
  root.render(
    <StrictMode>
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
    </StrictMode>,
  );
  return root;
}
