import { setCrashSink } from '../../shared/telemetry/report-crash';
import { apiBase } from '../../shared/api/server-origin';
import { pagePost, type PostFunction } from './api/text-plain-post';
import { platformText } from './platform-text';

export type CrashType = 'error' | 'unhandledrejection' | 'error-boundary';

export const CRASH_REPORT_LIMIT = 10;
const KEY_CHARS = 200;
const LIMITS = { name: 200, message: 2000, stack: 16000, appVersion: 64, os: 200 };

export interface CrashReporterOptions {
  endpoint: () => string;
  post: PostFunction;
  pathname: () => string;
  appVersion: string;
  os: string;
  shell: boolean;
}

export interface CrashReporter {
  /** Answers whether the report was sent. */
  report(type: string, name: unknown, message: unknown, stack: unknown): boolean;
  setAppVersion(version: string): void;
  count(): number;
}

const textOf = (v: unknown) => (typeof v === 'string' ? v : '');

function ignoredMessage(message: string): boolean {
  return /^resizeobserver loop/i.test(message) || /^script error\.?$/i.test(message);
}

/** An invitation's token must not leave the page in a report: the path keeps only its shape. */
function redactPath(path: string): string {
  return path.replace(/^\/invite\/[^/]+/, '/invite/<redacted>');
}

function reportPath(pathname: () => string): string {
  try {
    const path = pathname();
    return redactPath(path.split(/[?#]/, 1)[0] ?? '');
  } catch {
    return '';
  }
}

/** The crash reporter of one page load: at most ten distinct reports, each sent once. */
export function createCrashReporter(options: CrashReporterOptions): CrashReporter {
  let appVersion = options.appVersion;
  let sent = 0;
  const seen = new Set<string>();
  return {
    report(type, rawName, rawMessage, rawStack) {
      try {
        const name = textOf(rawName);
        const message = textOf(rawMessage);
        const stack = textOf(rawStack);
        if (name === '' && message === '' && stack === '') return false;
        if (ignoredMessage(message) || sent >= CRASH_REPORT_LIMIT) return false;
        const key = `${type}|${name}|${(stack !== '' ? stack : message).slice(0, KEY_CHARS)}`;
        if (seen.has(key)) return false;
        seen.add(key);
        const body = JSON.stringify({
          errorType: type,
          name: name.slice(0, LIMITS.name),
          message: message.slice(0, LIMITS.message),
          stack: stack.slice(0, LIMITS.stack),
          url: reportPath(options.pathname),
          appVersion: appVersion.slice(0, LIMITS.appVersion),
          os: options.os.slice(0, LIMITS.os),
          shell: options.shell,
        });
        sent++;
        options.post(options.endpoint(), body);
        return true;
      } catch {
        return false;
      }
    },
    setAppVersion(version) {
      appVersion = version;
    },
    count: () => sent,
  };
}

type ErrorLike = { name?: unknown; message?: unknown; stack?: unknown };
const asObject = (v: unknown): ErrorLike | null => (v !== null && typeof v === 'object' ? (v as ErrorLike) : null);
const nonEmpty = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback);

const installed = new WeakMap<object, () => void>();

/** The window's "error" and "unhandledrejection" reports; once per window. Answers the function that removes them. */
export function installCrashHandlers(target: Window, reporter: CrashReporter): () => void {
  const existing = installed.get(target);
  if (existing) return existing;
  const onError = (event: Event) => {
    try {
      const e = event as ErrorEvent;
      const error = asObject(e.error);
      if (error) reporter.report('error', nonEmpty(error.name, 'Error'), typeof error.message === 'string' ? error.message : e.message, error.stack);
      else reporter.report('error', 'Error', e.message, '');
    } catch {
      // Reporting never adds a failure of its own.
    }
  };
  const onRejection = (event: Event) => {
    try {
      const reason = (event as PromiseRejectionEvent).reason as unknown;
      const error = asObject(reason);
      if (error) {
        reporter.report('unhandledrejection', nonEmpty(error.name, 'UnhandledRejection'), typeof error.message === 'string' ? error.message : String(reason), error.stack);
      } else {
        reporter.report('unhandledrejection', 'UnhandledRejection', String(reason), '');
      }
    } catch {
      // As above.
    }
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  const remove = () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
    installed.delete(target);
  };
  installed.set(target, remove);
  return remove;
}

let pageReporter: CrashReporter | null = null;

/**
 * Creates the page's crash reporter once and routes every `reportCrash` of the page to it. Nothing outside a window.
 * `shell` tells the reports whether the desktop shell carries the page; the page's start knows it.
 */
export function initCrashReporter(shell = false): CrashReporter | null {
  if (pageReporter) return pageReporter;
  const post = pagePost();
  if (!post) return null;
  const reporter = createCrashReporter({
    endpoint: () => apiBase() + '/telemetry/crash',
    post,
    pathname: () => window.location.pathname,
    appVersion: __APP_VERSION__,
    os: platformText(),
    shell,
  });
  pageReporter = reporter;
  installCrashHandlers(window, reporter);
  setCrashSink((r) => void reporter.report(r.type, r.name, r.message, r.stack));
  return reporter;
}

/** The shell's version replaces the build's in later reports; a blank text changes nothing. */
export function setCrashAppVersion(version: unknown): void {
  if (typeof version !== 'string' || version.trim() === '') return;
  pageReporter?.setAppVersion(version.trim());
}

export function resetCrashReporterForTesting(): void {
  pageReporter = null;
  setCrashSink(null);
}
