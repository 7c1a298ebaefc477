// The two blocks of the member details panel for a member who is one of the team's linked bots.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Link } from 'react-router';
import type { LinkedBot, LinkedBotsAnswer, ListenMode } from '../../../../../protocol/src/agents';
import { useLanguage } from '../../../shared/i18n/hooks';
import { useMe } from '../../../shared/session/session-queries';
import { linkedBotsQueryOptions, patchLinkedBot, useCanManageBots, useLinkedBotOf } from '../api/agents-api';
import { budgetText } from '../model/bot-rules';
import { botErrorText } from './bot-card';
import { BotSpend, ListenModePicker, useKeyed } from './bot-parts';

/** The answer mode of the member's bot, changed at once by its owner. */
export function ProfileListen({ memberId }: { memberId: string }) {
  const bot = useLinkedBotOf(memberId);
  const writer = useCanManageBots();
  const me = useMe().data;
  const client = useQueryClient();
  const lang = useLanguage();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!bot) return null;
  const pick = async (listen: ListenMode) => {
    if (busy || listen === bot.listen) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await patchLinkedBot(bot.agentId, { listen });
      const stored = answer.agent.listen;
      client.setQueryData<LinkedBotsAnswer>(linkedBotsQueryOptions(me?.user.id, me?.workspaceId).queryKey, (old) =>
        old ? { ...old, items: old.items.map((b: LinkedBot) => (b.agentId === bot.agentId ? { ...b, listen: stored } : b)) } : old,
      );
    } catch (err) {
      setError(botErrorText(err, lang));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="tw-profile-listen">
      <ListenModePicker value={bot.listen} editable={bot.ownerIsMe && writer} disabled={busy} onChange={(m) => void pick(m)} />
      {error ? (
        <p className="tw-bot-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}

/** Spend and budget of the member's bot, with the ways to its settings. */
export function ProfileBot({ memberId, onFollow }: { memberId: string; onFollow: () => void }) {
  const k = useKeyed();
  const lang = useLanguage();
  const bot = useLinkedBotOf(memberId);
  const writer = useCanManageBots();
  if (!bot) return null;
  const budget = budgetText(bot.budgetUsdMonth, { unlimited: k('budget.unlimited'), perMonth: k('bots.budgetMonth') }, lang);
  return (
    <div className="tw-profile-bot">
      <h3>{k('profile.botSpend')}</h3>
      <BotSpend spent={bot.spentUsdMonth} budget={bot.budgetUsdMonth} />
      <p>{k('profile.budget', { budget })}</p>
      <div className="tw-row">
        <Link to={'/bots?bot=' + encodeURIComponent(bot.agentId)} onClick={onFollow}>
          {k('profile.botSettings')}
        </Link>
        {bot.ownerIsMe && writer ? (
          <Link to="/workspaces" onClick={onFollow}>
            {k('profile.workspaces')}
          </Link>
        ) : null}
      </div>
    </div>
  );
}
