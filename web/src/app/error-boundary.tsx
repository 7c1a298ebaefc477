import { Component, type ErrorInfo, type ReactNode } from 'react';
import { resolvedLanguage } from '../shared/i18n/language-state';
import type { LanguageCode } from '../shared/i18n/languages';
import { t } from '../shared/i18n/translate';
import { reportCrash, type CrashReport } from '../shared/telemetry/report-crash';

export interface ErrorBoundaryProps {
  children?: ReactNode;
  report?: (report: CrashReport) => void;
  locale?: () => LanguageCode;
  reload?: () => void;
}

interface State {
  failed: boolean;
}

function errorName(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  return typeof name === 'string' && name !== '' ? name : 'Error';
}

function errorMessageOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(error);
}

function errorStack(error: unknown, componentStack: string | null | undefined): string {
  const stack = (error as { stack?: unknown } | null)?.stack;
  return `${typeof stack === 'string' ? stack : ''}\ncomponent stack:${componentStack ?? ''}`.trim();
}

/** The top-level catch for drawing failures: reports once, then offers a reload. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  override state: State = { failed: false };
  private reported = false;

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    if (this.reported) return;
    this.reported = true;
    try {
      (this.props.report ?? reportCrash)({
        type: 'error-boundary',
        name: errorName(error),
        message: errorMessageOf(error),
        stack: errorStack(error, info.componentStack),
      });
    } catch {
      // A failing report changes nothing on screen.
    }
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const lang = (this.props.locale ?? resolvedLanguage)();
    const reload = this.props.reload ?? (() => window.location.reload());
    return (
      <div className="tw-error-boundary" role="alert">
        <h1>{t(lang, 'errors.boundary.title')}</h1>
        <p>{t(lang, 'errors.boundary.body')}</p>
        <button type="button" className="tw-btn" onClick={() => reload()}>
          {t(lang, 'errors.boundary.reload')}
        </button>
      </div>
    );
  }
}
