import { cleanup, renderHook, waitFor, act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MeAnswer, Message } from '../../../../protocol/src/api';
import { meQueryOptions } from '../../shared/session/session-queries';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { conv, msg } from '../../../tests/fakes/conversation-data';
import { dismissedKey } from './dismissed-flag';
import { onboardingSteps, useOnboarding } from './use-onboarding';
import { providers, testQueryClient } from '../../../tests/render';

const human = (memberId: string) => ({ memberId, id: 'U' + memberId, kind: 'user', name: memberId, handle: memberId.toLowerCase(), role: 'member' });
const agent = (memberId: string) => ({ memberId, agentId: 'A' + memberId, kind: 'agent', name: 'Bot ' + memberId, handle: 'bot' + memberId, status: 'idle' });

function server(humans: unknown[], messages: Message[], agents: unknown[] = [agent('B1')]) {
  return stubServer({
    'GET /agents': { body: { agents: agents.map((a) => ({ ...(a as object), id: 'A1', avatarColor: '#000', title: null, linked: false })) } },
    'GET /members': { body: { humans, agents } },
    'GET /conversations': { body: { conversations: [conv('d1', { kind: 'dm' }), conv('c1', { kind: 'channel', name: 'general' })] } },
    'GET /conversations/c1/messages': { body: { messages, hasMore: false } },
  });
}

function hook(me: Partial<MeAnswer> = {}, channelId?: string) {
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, { ...(ME as MeAnswer), ...me });
  const wrapper = providers({ client: qc, path: false });
  return renderHook(() => useOnboarding(channelId), { wrapper });
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('onboardingSteps', () => {
  it.each([
    ['one person, no messages', [human('M1')], [], [], [false, false]],
    ['two people, no messages', [human('M1'), human('M2')], [], [], [true, false]],
    ['an agent of the directory alone spoke', [human('M1')], [agent('B1')], [msg('x', 1, { memberId: 'B1' })], [false, false]],
    ['an agent known from the agents list alone spoke', [human('M1')], [], [msg('x', 1, { memberId: 'B9' })], [false, false]],
    ['a person spoke after the bot', [human('M1'), human('M2')], [agent('B1')], [msg('x', 1, { memberId: 'B1' }), msg('y', 2, { memberId: 'M1' })], [true, true]],
  ])('%s', (_name, humans, agents, messages, done) => {
    const steps = onboardingSteps({ humans, agents } as never, messages, new Set(['B9']));
    expect(steps.map((s) => s.id)).toEqual(['invite', 'message']);
    expect(steps.map((s) => s.done)).toEqual(done);
  });
});

describe('useOnboarding', () => {
  it.each([
    ['one human, a bot message only', [human('M1')], [msg('x', 1, { memberId: 'B1' })], 0, false],
    ['two humans, a bot message only', [human('M1'), human('M2')], [msg('x', 1, { memberId: 'B1' })], 1, false],
    ['two humans and a human message', [human('M1'), human('M2')], [msg('x', 1, { memberId: 'M2' })], 2, true],
  ])('%s: the first channel gives its count of done steps', async (_name, humans, messages, doneCount, complete) => {
    server(humans, messages);
    const { result } = hook();
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.doneCount).toBe(doneCount);
    expect(result.current.complete).toBe(complete);
    expect(result.current.firstChannelId).toBe('c1');
    expect(result.current.agent).toEqual({ handle: 'botB1', name: 'Bot B1', status: 'idle' });
    expect(result.current.canInvite).toBe(true);
  });

  it('reports no agent and no invite right for a member of a team without agents', async () => {
    server([human('M1')], [], []);
    const { result } = hook({ workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'member' }] as MeAnswer['workspaces'] });
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.agent).toBeNull();
    expect(result.current.canInvite).toBe(false);
  });

  it('is not ready until the channel messages have loaded', async () => {
    const waiting: ((v: { body: unknown }) => void)[] = [];
    stubServer({
      'GET /agents': { body: { agents: [] } },
      'GET /members': { body: { humans: [human('M1')], agents: [] } },
      'GET /conversations': { body: { conversations: [conv('c1', { kind: 'channel' })] } },
      'GET /conversations/c1/messages': () => new Promise((resolve) => waiting.push(resolve)),
    });
    const { result } = hook();
    await waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    expect(result.current.ready).toBe(false);
    act(() => waiting.forEach((answer) => answer({ body: { messages: [], hasMore: false } })));
    await waitFor(() => expect(result.current.ready).toBe(true));
  });

  it('dismiss stores the flag for this workspace only, and restore removes it', async () => {
    server([human('M1')], []);
    const { result } = hook();
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.dismissed).toBe(false);
    act(() => result.current.dismiss());
    expect(result.current.dismissed).toBe(true);
    expect(localStorage.getItem(dismissedKey('W1'))).toBe('1');
    expect(localStorage.getItem(dismissedKey('W2'))).toBeNull();
    act(() => result.current.restore());
    expect(result.current.dismissed).toBe(false);
    expect(localStorage.getItem(dismissedKey('W1'))).toBeNull();
  });

  it.each([
    ['a stored flag of this workspace', {}, 'W1', true],
    ['a stored flag of another workspace', {}, 'W2', false],
    ['a spectator without a flag', { spectator: true }, null, true],
  ])('dismissed with %s', async (_name, me, flagged, dismissed) => {
    if (flagged) localStorage.setItem(dismissedKey(flagged), '1');
    server([human('M1')], []);
    const { result } = hook(me);
    await waitFor(() => expect(result.current.ready).toBe(true));
    expect(result.current.dismissed).toBe(dismissed);
  });
});
