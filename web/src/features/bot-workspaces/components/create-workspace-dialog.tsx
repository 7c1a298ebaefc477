import { useQueryClient } from '@tanstack/react-query';
import { useId, useState } from 'react';
import { specIsValid, type RunMode, type WorkspaceOptions, type WorkspaceQuote, type WorkspaceSpec } from '../../../../../protocol/src/billing';
import { Modal } from '../../../shared/ui/modal';
import { invalidateWorkspaces, postQuote, postWorkspace } from '../api/workspaces-api';
import { DEFAULT_SPEC, formatMicroUsdShort, LOW_BALANCE_MICRO, sameSpec, specChoices, withMemory, workspaceErrorKey } from '../model/workspace-rules';
import { useWorkspaceText } from '../model/texts';

export interface CreateWorkspaceDialogProps {
  options: WorkspaceOptions | undefined;
  balanceMicro: number | undefined;
  locale: string;
  onClose: () => void;
  /** Where the focus goes back to when the button that opened the dialog is gone (the first workspace's). */
  returnFocus?: () => HTMLElement | null;
}

/** A new bot computer: name, run mode and size, with its price on demand. */
export function CreateWorkspaceDialog({ options, balanceMicro, locale, onClose, returnFocus }: CreateWorkspaceDialogProps) {
  const wt = useWorkspaceText();
  const client = useQueryClient();
  const id = useId();
  const [name, setName] = useState('');
  const [runMode, setRunMode] = useState<RunMode>('eco');
  const [chosen, setChosen] = useState<WorkspaceSpec | null>(null);
  const [quote, setQuote] = useState<{ spec: WorkspaceSpec; price: WorkspaceQuote } | null>(null);
  const [quoting, setQuoting] = useState(false);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The size starts at the options' smallest size once they are known.
  const spec = chosen ?? options?.lowest ?? DEFAULT_SPEC;
  const choices = options ? specChoices(options, spec.memMb) : null;
  const set = (next: Partial<WorkspaceSpec>) => setChosen({ ...spec, ...next });
  const money = (micro: number) => formatMicroUsdShort(micro, locale);
  const canCreate = name.trim() !== '' && !!options && specIsValid(options, spec) && !creating;

  const viewPricing = async () => {
    if (!options || quoting) return;
    const asked = spec;
    setQuoting(true);
    setError(null);
    try {
      setQuote({ spec: asked, price: await postQuote(asked) });
    } catch (err) {
      setError(workspaceErrorKey(err));
    } finally {
      setQuoting(false);
    }
  };

  const create = async () => {
    if (!canCreate) return;
    setCreating(true);
    setError(null);
    try {
      await postWorkspace(spec, name, runMode);
      await invalidateWorkspaces(client);
      onClose();
    } catch (err) {
      setError(workspaceErrorKey(err));
      setCreating(false);
    }
  };

  const field = (suffix: string) => `${id}-${suffix}`;
  return (
    <Modal onClose={onClose} returnFocus={returnFocus} label={wt('ws.create.title')} className="tw-ws-dialog">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <h2>{wt('ws.create.title')}</h2>
        <p className="tw-muted">{wt('ws.create.hint')}</p>
        {typeof balanceMicro === 'number' && balanceMicro < LOW_BALANCE_MICRO ? (
          <p className="tw-ws-note" role="note">
            {wt('ws.create.lowBalance', { amount: money(balanceMicro) })}
          </p>
        ) : null}
        <label htmlFor={field('name')}>{wt('ws.create.name')}</label>
        <input
          id={field('name')}
          className="tw-ws-input"
          value={name}
          maxLength={60}
          placeholder={wt('ws.create.namePlaceholder')}
          aria-describedby={field('name-hint')}
          onChange={(e) => setName(e.target.value)}
        />
        <p id={field('name-hint')} className="tw-muted tw-small">
          {wt('ws.create.nameHint')}
        </p>
        <fieldset className="tw-ws-fieldset">
          <legend>{wt('ws.runMode')}</legend>
          {(['eco', 'always_on'] as const).map((mode) => (
            <label key={mode} className="tw-ws-radio">
              <input type="radio" name={field('mode')} value={mode} checked={runMode === mode} onChange={() => setRunMode(mode)} />
              {wt(`ws.mode.${mode}`)}
            </label>
          ))}
          <p className="tw-muted tw-small">{wt(runMode === 'eco' ? 'ws.mode.ecoHint' : 'ws.mode.alwaysOnHint')}</p>
        </fieldset>
        {choices ? (
          <div className="tw-ws-size">
            <SizeSelect id={field('cpu')} label={wt('ws.cpu')} value={spec.vcpu} values={choices.vcpu} text={(n) => wt.count('ws.cores', n)} onChange={(vcpu) => set({ vcpu })} />
            <SizeSelect
              id={field('mem')}
              label={wt('ws.memory')}
              hint={wt('ws.memoryHint')}
              value={spec.memMb}
              values={choices.memMb}
              text={(mb) => wt('ws.gb', { count: Math.round(mb / 1024) })}
              onChange={(memMb) => setChosen(withMemory(options, spec, memMb))}
            />
            <SizeSelect id={field('disk')} label={wt('ws.disk')} value={spec.diskGb} values={choices.diskGb} text={(gb) => wt('ws.gb', { count: gb })} onChange={(diskGb) => set({ diskGb })} />
            <SizeSelect id={field('slots')} label={wt('ws.slots')} value={spec.slots} values={choices.slots} text={String} onChange={(slots) => set({ slots })} />
          </div>
        ) : null}
        <div className="tw-row tw-ws-pricing">
          <button type="button" className="tw-btn" disabled={!options || quoting} onClick={() => void viewPricing()}>
            {wt('ws.viewPricing')}
          </button>
          {quote && sameSpec(quote.spec, spec) ? (
            <span data-testid="ws-price">{wt('ws.price', { hour: money(quote.price.hourMicros), month: money(quote.price.monthMicros) })}</span>
          ) : null}
        </div>
        {error ? (
          <p className="tw-alert" role="alert">
            {wt(error)}
          </p>
        ) : null}
        <div className="tw-row tw-ws-buttons">
          <button type="submit" className="tw-btn tw-btn-primary" disabled={!canCreate}>
            {creating ? wt('ws.creating') : wt('ws.create')}
          </button>
          <button type="button" className="tw-btn" onClick={onClose}>
            {wt('ws.cancel')}
          </button>
        </div>
      </form>
    </Modal>
  );
}

function SizeSelect({
  id,
  label,
  hint,
  value,
  values,
  text,
  onChange,
}: {
  id: string;
  label: string;
  hint?: string;
  value: number;
  values: number[];
  text: (n: number) => string;
  onChange: (n: number) => void;
}) {
  const shown = values.includes(value) ? values : [...values, value].sort((a, b) => a - b);
  return (
    <div className="tw-ws-select">
      <label htmlFor={id}>{label}</label>
      <select id={id} className="tw-select" value={value} aria-describedby={hint ? `${id}-hint` : undefined} onChange={(e) => onChange(Number(e.target.value))}>
        {shown.map((n) => (
          <option key={n} value={n}>
            {text(n)}
          </option>
        ))}
      </select>
      {hint ? (
        <p id={`${id}-hint`} className="tw-muted tw-small">
          {hint}
        </p>
      ) : null}
    </div>
  );
}
