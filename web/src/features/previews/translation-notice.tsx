import { Languages } from 'lucide-react';
import './previews.css';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTx } from '../../shared/i18n/hooks';
import { CreditTopUpBlock } from '../billing';
import { isLanguageCode, languageLabel } from '../../shared/i18n/languages';
import { translateMessage, type TranslationFailure, type TranslationResult } from './translation';

type Shown = Extract<TranslationResult, { ok: true }>;

export interface TranslationNoticeProps {
  /** The target language's code. */
  language: string;
  loading: boolean;
  translation: Shown | null;
  error: TranslationFailure | null;
  toggle: () => void;
  /** Shown under a "credit" failure in place of the team's credit top-up block. */
  creditBlock?: ReactNode;
  /** Closes the panel the notice sits in, when the credit block's link leaves for the billing page. */
  onLeave?: () => void;
}

/** The line under a translated (or translating) message body. */
export function TranslationNotice({ language, loading, translation, error, toggle, creditBlock, onLeave }: TranslationNoticeProps) {
  const tx = useTx();
  if (loading) {
    return (
      <div className="tw-translation-notice" role="status">
        {tx('Translating…')}
      </div>
    );
  }
  if (translation) {
    const name = isLanguageCode(language) ? languageLabel(language) : language;
    return (
      <div className="tw-translation-notice">
        <Languages size={14} aria-hidden="true" />
        <div>
          {translation.same ? tx('This message is already in your language.') : tx('Translated to {language}', { language: name })}
        </div>
        <button type="button" className="tw-link-btn" onClick={toggle}>
          {translation.same ? tx('Close') : tx('Show original')}
        </button>
      </div>
    );
  }
  if (error) {
    const text =
      error === 'unavailable' ? tx("Translation isn't available right now.")
      : error === 'credit' ? tx("Translation uses your team's credit. Add credit to keep translating.")
      : tx("Couldn't translate this message. Try again.");
    return (
      <>
        <div className="tw-translation-notice error" role="alert">
          <div>{text}</div>
          {error !== 'unavailable' ? (
            <button type="button" className="tw-link-btn" onClick={toggle}>
              {tx('Translate')}
            </button>
          ) : null}
        </div>
        {error === 'credit' ? <div className="tw-translation-credit">{creditBlock ?? <CreditTopUpBlock onNavigate={onLeave} />}</div> : null}
      </>
    );
  }
  return null;
}

interface MessageForTranslation {
  id: string;
  memberId: string;
  bodyMd: string;
  deletedAt?: string | null | undefined;
}

export interface MessageTranslation {
  loading: boolean;
  /** The translation on show; null when the original is shown. */
  translation: Shown | null;
  error: TranslationFailure | null;
  /** Whether a translation is on show (the hover-bar button's pressed state). */
  shown: boolean;
  toggle: () => void;
}

/**
 * A message item's translation state for a target language. A translation
 * belongs to the language and body it was made for: when either changes it
 * is no longer shown, and an answer for an older body is dropped.
 */
export function useMessageTranslation(message: MessageForTranslation, language: string): MessageTranslation {
  const [state, setState] = useState<{
    language: string;
    body: string;
    loading: boolean;
    translation: Shown | null;
    error: TranslationFailure | null;
  } | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const current = state && state.language === language && state.body === message.bodyMd ? state : null;
  const loading = current?.loading ?? false;
  const translation = current?.translation ?? null;

  const toggle = useCallback(() => {
    if (loading) return;
    if (translation) {
      setState(null);
      return;
    }
    const body = message.bodyMd;
    setState({ language, body, loading: true, translation: null, error: null });
    void translateMessage(message, language).then((result) => {
      if (!live.current) return;
      setState((prev) => {
        if (!prev || prev.language !== language || prev.body !== body) return prev;
        return result.ok
          ? { language, body, loading: false, translation: result, error: null }
          : { language, body, loading: false, translation: null, error: result.reason };
      });
    });
  }, [loading, translation, message, language]);

  return { loading, translation, error: current?.error ?? null, shown: translation !== null, toggle };
}
