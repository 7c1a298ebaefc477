import { afterEach, describe, expect, it, vi } from 'vitest';
import { setBuildSettingsForTesting } from '../shared/api/server-origin';
import { queryClient as pageQueryClient } from '../shared/api/query-client';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { startFirstScreenEarly } from './first-screen';

afterEach(() => {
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
