import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MeAnswer } from '../../../protocol/src/api';
import { dropAnswersOfTeamLeft } from './team-change';
import { testQueryClient } from '../../tests/render';

const record = (workspaceId: string | undefined, handle = 'ada'): MeAnswer => ({
  user: { id: 'u1', handle } as MeAnswer['user'],
  workspaceId,
  memberId: workspaceId ? 'mem_' + workspaceId : undefined,
  spectator: false,
  workspaces: [],
});

let stop = () => {};
afterEach(() => stop());

/** A cache holding a team's answers: its record, its lists and one message list. */
function cacheOf(me: MeAnswer | null) {
  const client = testQueryClient();
  client.setQueryData(['me'], me);
  client.setQueryData(['conversations'], { conversations: [{ id: 'c_old', kind: 'channel' }] });
  client.setQueryData(['members'], { humans: [], agents: [] });
  client.setQueryData(['conversation', 'c_old'], { conversation: { id: 'c_old' }, members: [] });
  client.setQueryData(['messages', 'c_old', 'root'], { pages: [{ messages: [], hasMore: false }], pageParams: [undefined] });
  const onLeave = vi.fn();
  stop = dropAnswersOfTeamLeft(client, onLeave);
  return { client, onLeave };
}

const teamAnswers = (client: QueryClient) => [client.getQueryData(['conversations']), client.getQueryData(['members']), client.getQueryData(['conversation', 'c_old'])];

describe('dropAnswersOfTeamLeft', () => {
  it('drops every answer but the record and the message lists once the record names another team', () => {
    const { client, onLeave } = cacheOf(record('w_a'));
    client.setQueryData(['me'], record('w_b'));
    expect(onLeave).toHaveBeenCalledTimes(1);
    expect(teamAnswers(client)).toEqual([undefined, undefined, undefined]);
    expect(client.getQueryData<MeAnswer>(['me'])?.workspaceId).toBe('w_b');
    expect(client.getQueryData(['messages', 'c_old', 'root'])).toBeDefined();
  });

  it.each([
    ['the same team comes back with other details', record('w_a'), record('w_a', 'ada2')],
    ['the first record arrives after none', null, record('w_a')],
  ])('keeps everything when %s', (_, before, after) => {
    const { client, onLeave } = cacheOf(before);
    client.setQueryData(['me'], after);
    expect(onLeave).not.toHaveBeenCalled();
    expect(teamAnswers(client).every((answer) => answer !== undefined)).toBe(true);
  });

  it('drops the answers too when the user is left without a team', () => {
    const { client, onLeave } = cacheOf(record('w_a'));
    client.setQueryData(['me'], record(undefined));
    expect(onLeave).toHaveBeenCalledTimes(1);
    expect(teamAnswers(client)).toEqual([undefined, undefined, undefined]);
  });

  it('cancels a fetch of the team left still on its way, so its answer is never written', async () => {
    const { client } = cacheOf(record('w_a'));
    let answer: (value: unknown) => void = () => {};
    const late = client.fetchQuery({ queryKey: ['conversations'], queryFn: () => new Promise((resolve) => (answer = resolve)), staleTime: 0 }).catch(() => null);
    client.setQueryData(['me'], record('w_b'));
    answer({ conversations: [{ id: 'c_old', kind: 'channel' }] });
    await late;
    expect(client.getQueryData(['conversations'])).toBeUndefined();
  });
});
