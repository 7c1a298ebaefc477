import { useQueryClient } from '@tanstack/react-query';
import { forwardRef, useState } from 'react';
import { Link } from 'react-router';
import type { LinkedBot, ListenMode } from '../../../../../protocol/src/agents';
import { ApiError } from '../../../shared/api/api-client';
import { useLanguage } from '../../../shared/i18n/hooks';
import { errorText } from '../../../shared/i18n/translate';
import { ALL_LINKED_BOTS, deleteLinkedBot, patchLinkedBot } from '../api/agents-api';
import { budgetBody, budgetFieldText, budgetText, canOpenBotDm, parseBudget, RUN_STATE_TONE, runStateOf } from '../model/bot-rules';
import { BotSpend, BudgetField, ListenModePicker, useKeyed } from './bot-parts';

export function botErrorText(error: unknown, lang: ReturnType<typeof useLanguage>): string {
  return errorText(error instanceof ApiError ? error.message : null, lang);
}

export interface BotCardProps {
  bot: LinkedBot;
  writer: boolean;
  admin: boolean;
  spectator: boolean;
  highlighted?: boolean;
  settingsOpen: boolean;
  onToggleSettings: () => void;
  confirm?: (question: string) => boolean;
}

/** One linked bot: its state, answer mode, budget and spend, with settings and removal for those allowed. */
export const BotCard = forwardRef<HTMLElement, BotCardProps>(function BotCard(
  { bot, writer, admin, spectator, highlighted = false, settingsOpen, onToggleSettings, confirm = (q) => window.confirm(q) },
  ref,
) {
  const k = useKeyed();
  const lang = useLanguage();
  const client = useQueryClient();
  const [listen, setListen] = useState<ListenMode>(bot.listen);
  const [budget, setBudget] = useState(() => budgetFieldText(bot.budgetUsdMonth, k('budget.word.unlimited')));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const state = runStateOf(bot.runState);
  const canDm = !spectator && canOpenBotDm(bot);
  const texts = { unlimited: k('budget.unlimited'), perMonth: k('bots.budgetMonth') };
  const parsed = parseBudget(budget);

  const save = async () => {
    if (parsed.kind === 'invalid' || saving) return;
    setSaving(true);
    setError(null);
    try {
      await patchLinkedBot(bot.agentId, { listen, ...budgetBody(parsed) });
      await client.refetchQueries(ALL_LINKED_BOTS);
      onToggleSettings();
    } catch (err) {
      setError(botErrorText(err, lang));
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!confirm(k('bots.removeConfirm'))) return;
    setError(null);
    try {
      await deleteLinkedBot(bot.agentId);
      await client.refetchQueries(ALL_LINKED_BOTS);
    } catch (err) {
      setError(botErrorText(err, lang));
    }
  };

  return (
    <article ref={ref} className={highlighted ? 'tw-bot-card highlighted' : 'tw-bot-card'} aria-label={bot.name}>
      <header className="tw-bot-head">
        <strong>{bot.name}</strong>
        <span className="tw-muted" dir="ltr">@{bot.handle}</span>
        {bot.stale ? <span className="tw-badge err">{k('bots.stale')}</span> : <span className={`tw-badge ${RUN_STATE_TONE[state]}`}>{k(`state.${state}`)}</span>}
        {bot.ownerIsMe ? <span className="tw-badge">{k('bots.mine')}</span> : null}
      </header>
      <div className="tw-row">
        {canDm ? (
          <Link className="tw-btn" to={`/d/${encodeURIComponent(bot.memberId)}`}>
            {k('bots.startConversation')}
          </Link>
        ) : null}
        {writer && bot.ownerIsMe ? (
          <button type="button" className="tw-btn" aria-expanded={settingsOpen} onClick={onToggleSettings}>
            {k('bots.settings')}
          </button>
        ) : null}
        {(writer && bot.ownerIsMe) || admin ? (
          <button type="button" className="tw-btn" onClick={() => void remove()}>
            {k('bots.remove')}
          </button>
        ) : null}
      </div>
      <p className="tw-small">
        {k(`listen.${bot.listen}.label`)} · {budgetText(bot.budgetUsdMonth, texts, lang)}
      </p>
      {!bot.stale ? <p className="tw-muted tw-small">{k(canOpenBotDm(bot) ? 'bots.dmHint' : 'bots.mentionHint', { handle: bot.handle })}</p> : null}
      <BotSpend spent={bot.spentUsdMonth} budget={bot.budgetUsdMonth} />
      {bot.stale ? <p className="tw-bot-warn">{k('bots.staleHint')}</p> : null}
      {settingsOpen && writer && bot.ownerIsMe ? (
        <div className="tw-bot-settings">
          <ListenModePicker value={listen} onChange={setListen} editable disabled={saving} />
          <BudgetField value={budget} onChange={setBudget} disabled={saving} />
          <button type="button" className="tw-btn tw-btn-primary" disabled={parsed.kind === 'invalid' || saving} onClick={() => void save()}>
            {k('bots.save')}
          </button>
        </div>
      ) : null}
      {error ? (
        <p className="tw-bot-error" role="alert">
          {error}
        </p>
      ) : null}
    </article>
  );
});
