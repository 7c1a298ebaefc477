import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/api-client';
import { setBuildSettingsForTesting, setServerOrigin } from '../api/server-origin';
import { setTokenStore } from '../api/token-store';
import { ticketUrl } from './bus';

let token: string | null = 'session-token';
beforeEach(() => {
  setBuildSettingsForTesting({});
  token = 'session-token';
  setTokenStore({ get: () => token, set: (t) => (token = t), clear: () => (token = null) });
});
afterEach(() => vi.unstubAllGlobals());

describe('ticketUrl', () => {
  it('uses the plain addresses in cookie sessions', () => {
    vi.stubGlobal('location', new URL('https://chat.example.com/c/1'));
    expect(ticketUrl('ws', new AbortController().signal)).toBe('wss://chat.example.com/events');
    expect(ticketUrl('sse', new AbortController().signal)).toBe('https://chat.example.com/events/stream');
  });

  it('fetches a one-time ticket with the bearer token in token sessions', async () => {
    vi.stubGlobal('__LARKSPIN__', {});
    setServerOrigin('http://127.0.0.1:8080');
    const fetchMock = vi.fn(async () => new Response('{"ticket":"a/b+c"}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const ctl = new AbortController();
    await expect(ticketUrl('ws', ctl.signal)).resolves.toBe('ws://127.0.0.1:8080/events?ticket=a%2Fb%2Bc');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit & { headers: Record<string, string> }];
    expect(url).toBe('http://127.0.0.1:8080/api/auth/ws-ticket');
    expect(init.method).toBe('POST');
    expect(init.body).toBeUndefined();
    expect(init.headers.authorization).toBe('Bearer session-token');
    expect(init.signal).toBe(ctl.signal);
  });

  it.each([
    ['a 401', () => new Response('{"error":"unauthenticated"}', { status: 401 }), 401],
    ['an answer without a ticket', () => new Response('{}', { status: 200 }), undefined],
  ])('fails on %s', async (_name, answer, status) => {
    vi.stubGlobal('__LARKSPIN__', {});
    vi.stubGlobal('fetch', vi.fn(async () => answer()));
    const err = await (ticketUrl('ws', new AbortController().signal) as Promise<string>).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as ApiError).status).toBe(status);
  });
});
