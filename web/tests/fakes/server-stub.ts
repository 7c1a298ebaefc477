import { vi } from 'vitest';

type Route = (init: RequestInit | undefined) => { status?: number; body?: unknown } | Promise<{ status?: number; body?: unknown }>;

/** A request as the stand-in saw it; `query` holds the query string's parameters, absent when it had none. */
export interface StubRequest {
  method: string;
  path: string;
  query?: Record<string, string>;
  body: unknown;
}

/**
 * A stand-in for fetch in component tests: answers "METHOD /path" (path
 * without the "/api" prefix and the query) from a table, 404 otherwise, and
 * records every request with its query.
 */
export function stubServer(routes: Record<string, Route | { status?: number; body?: unknown }>) {
  const requests: StubRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input), 'http://page.test');
    const path = url.pathname.replace(/^\/api/, '');
    const method = (init?.method ?? 'GET').toUpperCase();
    const body = typeof init?.body === 'string' ? (JSON.parse(init.body) as unknown) : undefined;
    // Without a query string the record has no `query` at all, so it still equals a plain { method, path, body }.
    requests.push({ method, path, ...(url.search ? { query: Object.fromEntries(url.searchParams) } : {}), body });
    const route = routes[`${method} ${path}`];
    const answer = typeof route === 'function' ? await route(init) : (route ?? { status: 404, body: { error: 'not_found' } });
    const status = answer.status ?? 200;
    return new Response(status === 204 ? null : JSON.stringify(answer.body ?? {}), { status, headers: { 'content-type': 'application/json' } });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { requests, fetchMock };
}

export const ME = {
  user: { id: 'U1', name: 'Ada', handle: 'ada', email: 'ada@example.com', emailVerified: true, uiLanguage: null },
  workspaceId: 'W1',
  memberId: 'M1',
  spectator: false,
  workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'admin' }],
};
