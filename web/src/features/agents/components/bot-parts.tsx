// The small blocks of linked bots: the answer-mode picker, the budget field and
// the spend line.
import { useId } from 'react';
import { LISTEN_MODES, type ListenMode } from '../../../../../protocol/src/agents';
import { useLanguage } from '../../../shared/i18n/hooks';
import { t } from '../../../shared/i18n/translate';
import { parseBudget, spendInfo } from '../model/bot-rules';

export function useKeyed() {
  const lang = useLanguage();
  return (key: string, values?: Record<string, string | number>) => t(lang, key, values);
}

/** How a bot answers: when called, also in its threads, or to everything. */
export function ListenModePicker({
  value,
  onChange,
  editable,
  disabled = false,
}: {
  value: ListenMode;
  onChange: (mode: ListenMode) => void;
  editable: boolean;
  disabled?: boolean;
}) {
  const k = useKeyed();
  const name = useId();
  return (
    <fieldset className="tw-listen" disabled={!editable || disabled}>
      <legend>{k('listen.legend')}</legend>
      {LISTEN_MODES.map((mode) => (
        <label key={mode} className="tw-radio">
          <input type="radio" name={name} value={mode} checked={value === mode} onChange={() => onChange(mode)} />
          <span>
            <strong>{k(`listen.${mode}.label`)}</strong> <span className="tw-muted tw-small">{k(`listen.${mode}.hint`)}</span>
          </span>
        </label>
      ))}
      {value === 'all' ? (
        <p className="tw-bot-warn" role="note">
          {k('listen.allWarning')}
        </p>
      ) : null}
      {!editable ? <p className="tw-muted tw-small">{k('listen.ownerOnly')}</p> : null}
    </fieldset>
  );
}

/** The monthly budget as typed text; the invalid sentence shows under it while it does not parse. */
export function BudgetField({ value, onChange, disabled = false }: { value: string; onChange: (text: string) => void; disabled?: boolean }) {
  const k = useKeyed();
  const id = useId();
  const invalid = parseBudget(value).kind === 'invalid';
  return (
    <div className="tw-field tw-budget">
      <label htmlFor={id}>{k('budget.label')}</label>
      <input
        id={id}
        value={value}
        disabled={disabled}
        placeholder={k('budget.placeholder')}
        aria-invalid={invalid}
        aria-describedby={invalid ? id + '-invalid' : undefined}
        onChange={(e) => onChange(e.target.value)}
      />
      {invalid ? (
        <p id={id + '-invalid'} className="tw-bot-error tw-small">
          {k('budget.invalid')}
        </p>
      ) : null}
    </div>
  );
}

/** This month's spend of a bot, with a bar against a positive budget. */
export function BotSpend({ spent, budget }: { spent: number; budget: number | null }) {
  const k = useKeyed();
  const lang = useLanguage();
  const info = spendInfo(spent, budget, k('bots.spend'), lang);
  return (
    <div className={`tw-bot-spend ${info.level}`}>
      <span>{info.text}</span>
      {info.barPercent !== null ? (
        <span className="tw-bot-bar" aria-hidden="true">
          <span style={{ width: `${info.barPercent}%` }} />
        </span>
      ) : null}
    </div>
  );
}
