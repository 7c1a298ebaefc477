import { createElement, type ReactNode } from 'react';
import { QueryClientProvider } from '@tanstack/react-query';
import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setBuildSettingsForTesting } from '../shared/api/server-origin';
import { queryClient as pageQueryClient } from '../shared/api/query-client';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { STAGES_FRESH_FOR_MOUNT_MS, useBoardStages } from '../features/board/api/task-queries';
import { startFirstScreen, startFirstScreenEarly } from './first-screen';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setBuildSettingsForTesting({});
  pageQueryClient.clear();
});

describe("the first screen's requests from the page's first module", () => {
  it.each([
    // [where, session mode forced at build, in the shell, requests made at once]
    ['a browser with a cookie session', undefined, false, ['/me', '/conversations/C1/messages', '/conversations/C1', '/conversations', '/members']],
    ['the shell, which waits for its token', undefined, true, []],
    ['a browser built for token sessions', 'token', false, []],
  ] as const)('in %s', async (_where, mode, isShell, made) => {
    setBuildSettingsForTesting({ SESSION_MODE: mode });
    const { requests } = stubServer({
      'GET /me': { body: ME },
      'GET /conversations/C1/messages': { body: { messages: [], hasMore: false } },
    });
    startFirstScreenEarly(isShell, '/c/C1');
    await vi.waitFor(() => expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual(made.map((path) => `GET ${path}`)));
    if (made.length) await vi.waitFor(() => expect(pageQueryClient.getQueryData(['me'])).toEqual(ME));
  });

  it("at the board asks for its stages, the task list's first page and the sidebar's lists with the user record, and holds that page", async () => {
    const task = { id: 't1', title: 'Write the brief', status: 'backlog', position: 1 };
    const { requests } = stubServer({
      'GET /me': { body: ME },
      'GET /tasks': { body: { tasks: [task], nextCursor: null } },
      'GET /board-stages': { body: { stages: [] } },
    });
    startFirstScreenEarly(false, '/board');
    await vi.waitFor(() =>
      expect(requests.map((r) => `${r.method} ${r.path}`).sort()).toEqual(['GET /board-stages', 'GET /conversations', 'GET /me', 'GET /members', 'GET /tasks']),
    );
    await vi.waitFor(() => expect(pageQueryClient.getQueryData(['tasks'])).toEqual({ tasks: [task] }));
  });

  it.each([
    // [when the board mounts after the early answer, stage requests in all]
    ['at once', 0, 1],
    ['once that answer has aged', STAGES_FRESH_FOR_MOUNT_MS, 2],
  ] as const)("the board's mount asks again for the stages answered with the user record only once that answer has aged: mounted %s", async (_when, age, asked) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const stages = [{ stage: 'backlog', title: 'Backlog', position: 0 }];
    const { requests } = stubServer({
      'GET /me': { body: ME },
      'GET /tasks': { body: { tasks: [], nextCursor: null } },
      'GET /board-stages': { body: { stages } },
      'GET /conversations': { body: { conversations: [] } },
      'GET /members': { body: { members: [] } },
    });
    await startFirstScreen('/board').settled;
    vi.setSystemTime(Date.now() + age);
    const wrapper = ({ children }: { children: ReactNode }) => createElement(QueryClientProvider, { client: pageQueryClient }, children);
    const { result } = renderHook(() => useBoardStages(), { wrapper });
    expect(result.current.data).toEqual(stages);
    const stageRequests = () => requests.filter((r) => r.path === '/board-stages').length;
    await vi.waitFor(() => expect(stageRequests()).toBe(asked));
    await vi.waitFor(() => expect(result.current.isFetching).toBe(false));
    expect(stageRequests()).toBe(asked);
  });

  it('at the org chart asks for its members with the user record, and holds the chart', async () => {
    const nodes = [{ memberId: 'm1', name: 'Ada', handle: 'ada', kind: 'user', reportsTo: null, title: null, status: null }];
    const { requests } = stubServer({ 'GET /me': { body: ME }, 'GET /org': { body: { nodes } } });
    startFirstScreenEarly(false, '/org');
    await vi.waitFor(() => expect(requests.map((r) => `${r.method} ${r.path}`).sort()).toEqual(['GET /me', 'GET /org']));
    await vi.waitFor(() => expect(pageQueryClient.getQueryData(['org'])).toEqual({ nodes }));
  });

  it('at a signed-out screen asks for the user record alone', async () => {
    const { requests } = stubServer({ 'GET /me': { status: 401, body: { error: 'unauthorized' } } });
    startFirstScreenEarly(false, '/login');
    await vi.waitFor(() => expect(pageQueryClient.getQueryState(['me'])?.status).not.toBe('pending'));
    expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual(['GET /me']);
  });
});
