import { useRef, useState } from 'react';
import { useLanguage } from '../../shared/i18n/hooks';
import { t } from '../../shared/i18n/translate';
import { sendHelpRequest } from './usage-reporter';

/** "Having trouble signing in?": the first click tells us, once, in which sign-in flow. */
export function HelpRequestButton({ flow, send = sendHelpRequest }: { flow: string; send?: (flow: string) => void }) {
  const lang = useLanguage();
  const [thanked, setThanked] = useState(false);
  const sent = useRef(false);
  return (
    <button
      type="button"
      className="tw-link-btn tw-small"
      onClick={() => {
        if (sent.current) return;
        sent.current = true;
        setThanked(true);
        send(flow);
      }}
    >
      <span aria-live="polite">{t(lang, thanked ? 'login.helpThanks' : 'login.helpTrouble')}</span>
    </button>
  );
}
