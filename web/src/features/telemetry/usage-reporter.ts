import { setUsageSink } from '../../shared/telemetry/usage';
import { apiBase } from '../../shared/api/server-origin';
import { pageFetchPost, pagePost, type PostFunction } from './api/text-plain-post';
import { platformText } from './platform-text';

export const CONSENT_KEY = 'larkspin.usageStats';
export const INSTALL_STATE_KEY = 'larkspin.installState';
export const FIRST_RUN_SENT_KEY = 'larkspin.firstRunSent';
export const USAGE_EVENT_LIMIT = 30;

type StorageLike = Pick<Storage, 'getItem' | 'setItem' | 'length'>;

/** The page's local storage, or null where it cannot be reached. */
export function pageStorage(): Storage | null {
  try {
    return typeof localStorage !== 'undefined' ? localStorage : null;
  } catch {
    return null;
  }
}

/** Marks the install on its first load: "fresh" when nothing was ever stored, else "existing". */
export function markInstallState(storage: StorageLike | null | undefined): void {
  if (!storage) return;
  try {
    if (storage.getItem(INSTALL_STATE_KEY) !== null) return;
    storage.setItem(INSTALL_STATE_KEY, storage.length === 0 ? 'fresh' : 'existing');
  } catch {
    // Without a marker the first run is simply never reported.
  }
}

/** The user's consent to usage statistics; off unless switched on. */
export function createUsageConsent(storage: () => StorageLike | null) {
  let memory = false;
  const subscribers = new Set<() => void>();
  return {
    get(): boolean {
      const store = storage();
      if (store) {
        try {
          return store.getItem(CONSENT_KEY) === '1';
        } catch {
          // Fall back to the value last set.
        }
      }
      return memory;
    },
    set(value: boolean): void {
      memory = value;
      try {
        storage()?.setItem(CONSENT_KEY, value ? '1' : '0');
      } catch {
        // The choice holds for this page load.
      }
      for (const fn of [...subscribers]) fn();
    },
    subscribe(fn: () => void): () => void {
      subscribers.add(fn);
      return () => void subscribers.delete(fn);
    },
  };
}

export const usageConsent = createUsageConsent(pageStorage);

export interface UsageReporterOptions {
  endpoint: () => string;
  post: PostFunction;
  consent: () => boolean;
  appVersion: () => string;
  os: string;
  shell: boolean;
  storage: StorageLike | null;
}

export interface UsageReporter {
  track(feature: string, metadata?: Record<string, unknown>): boolean;
  noteFirstRun(): void;
  count(): number;
}

/** The usage reporter of one page load: only with consent, at most thirty events. */
export function createUsageReporter(options: UsageReporterOptions): UsageReporter {
  let sent = 0;
  const send = (feature: string, metadata?: Record<string, unknown>): boolean => {
    if (sent >= USAGE_EVENT_LIMIT) return false;
    const body: Record<string, unknown> = { consent: true, feature };
    if (metadata) body.metadata = metadata;
    body.appVersion = options.appVersion();
    body.os = options.os.slice(0, 200);
    body.shell = options.shell;
    const text = JSON.stringify(body);
    sent++;
    options.post(options.endpoint(), text);
    return true;
  };
  const consented = () => {
    try {
      return options.consent() === true;
    } catch {
      return false;
    }
  };
  return {
    track(feature, metadata) {
      try {
        return consented() && send(feature, metadata);
      } catch {
        return false;
      }
    },
    noteFirstRun() {
      try {
        const storage = options.storage;
        if (!options.shell || !consented() || !storage) return;
        if (storage.getItem(INSTALL_STATE_KEY) !== 'fresh' || storage.getItem(FIRST_RUN_SENT_KEY) !== null) return;
        storage.setItem(FIRST_RUN_SENT_KEY, '1');
        send('app.first_run');
      } catch {
        // Not reported, then.
      }
    },
    count: () => sent,
  };
}

let pageReporter: UsageReporter | null = null;
let version: string = __APP_VERSION__;

/**
 * Creates the page's usage reporter and routes every `trackFeature` of the page to it. Nothing outside a window.
 * `shell` tells the events whether the desktop shell carries the page; the page's start knows it.
 */
export function initUsageReporter(shell = false): UsageReporter | null {
  if (pageReporter) return pageReporter;
  const post = pagePost();
  if (!post) return null;
  const reporter = createUsageReporter({
    endpoint: () => apiBase() + '/telemetry/feature',
    post,
    consent: () => usageConsent.get(),
    appVersion: () => version,
    os: platformText(),
    shell,
    storage: pageStorage(),
  });
  pageReporter = reporter;
  setUsageSink((feature, metadata) => {
    reporter.track(feature, Object.keys(metadata).length > 0 ? metadata : undefined);
  });
  return reporter;
}

export function setUsageAppVersion(next: unknown): void {
  if (typeof next === 'string' && next.trim() !== '') version = next.trim();
}

/** Stores the user's choice; switching it on lets a fresh shell install report its first run. */
export function setUsageConsent(value: boolean): void {
  usageConsent.set(value);
  if (value) pageReporter?.noteFirstRun();
}

export type DetectedOs = 'windows' | 'android' | 'ios' | 'macos' | 'linux' | 'other';

export function detectOs(userAgent: string = typeof navigator !== 'undefined' ? navigator.userAgent : '', touchPoints: number = typeof navigator !== 'undefined' ? navigator.maxTouchPoints : 0): DetectedOs {
  const ua = userAgent ?? '';
  if (/windows nt/i.test(ua)) return 'windows';
  if (/android/i.test(ua)) return 'android';
  if (/iphone|ipad|ipod/i.test(ua)) return 'ios';
  if (/macintosh|mac os x/i.test(ua)) return (touchPoints ?? 0) > 1 ? 'ios' : 'macos';
  if (/linux/i.test(ua)) return 'linux';
  return 'other';
}

/** The one event sent without consent: the user asked for help with signing in. */
export function sendHelpRequest(flow: string, post: PostFunction | null = pageFetchPost()): void {
  if (!post) return;
  try {
    post(
      apiBase() + '/telemetry/feature',
      JSON.stringify({ consent: true, feature: 'web.auth.help_requested', appVersion: 'tidewren-web', os: detectOs(), metadata: { flow } }),
    );
  } catch {
    // Lost, like every report that cannot be sent.
  }
}

export function resetUsageReporterForTesting(): void {
  pageReporter = null;
  version = __APP_VERSION__;
  setUsageSink(null);
}
