import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, ApiError } from './api-client';
import { setBuildSettingsForTesting } from './server-origin';
import { createWebTokenStore, setTokenStore, tokenStore, type TokenStore } from './token-store';

interface Call {
  url: string;
  init: RequestInit & { headers: Record<string, string> };
}

let calls: Call[] = [];
function answer(status: number, body?: string, headers: Record<string, string> = {}) {
  const fetchMock = vi.fn(async (url: string, init: Call['init']) => {
    calls.push({ url, init });
    return new Response(status === 204 ? null : (body ?? null), { status, headers });
  });
  vi.stubGlobal('fetch', fetchMock);
}

function memoryStore(token: string | null): TokenStore {
  let value = token;
  return { get: () => value, set: (t) => (value = t), clear: () => (value = null) };
}

beforeEach(() => {
  calls = [];
  setBuildSettingsForTesting({});
  setTokenStore(memoryStore(null));
});
afterEach(() => vi.unstubAllGlobals());

describe('request shape', () => {
  it('sends JSON with the token, cookies included, to the API base', async () => {
    setTokenStore(memoryStore('tok'));
    answer(200, '{"ok":true}');
    await expect(api.post('/things', { a: 1 })).resolves.toEqual({ ok: true });
    const [{ url, init }] = calls as [Call];
    expect(url).toBe('/api/things');
    expect(init.method).toBe('POST');
    expect(init.credentials).toBe('include');
    expect(init.body).toBe('{"a":1}');
    expect(Object.entries(init.headers)).toEqual([
      ['accept', 'application/json'],
      ['content-type', 'application/json'],
      ['authorization', 'Bearer tok'],
    ]);
  });

  it.each([
    ['no body', undefined],
    ['a falsy body', 0],
    ['an empty text', ''],
    ['null', null],
  ])('post with %s sends no body and no content type', async (_name, body) => {
    answer(204);
    await expect(api.post('/x', body)).resolves.toBeUndefined();
    expect(calls[0]!.init.body).toBeUndefined();
    expect(calls[0]!.init.headers['content-type']).toBeUndefined();
  });

  it.each([
    ['get', () => api.get('/g'), 'GET'],
    ['del', () => api.del('/d'), 'DELETE'],
    ['patch', () => api.patch('/p', { b: 2 }), 'PATCH'],
    ['put', () => api.put('/p', { b: 2 }), 'PUT'],
  ])('%s uses its method', async (_name, call, method) => {
    answer(200, '{}');
    await call();
    expect(calls[0]!.init.method).toBe(method);
    if (method === 'GET' || method === 'DELETE') expect(calls[0]!.init.body).toBeUndefined();
  });

  it('passes the abort signal of get', async () => {
    answer(200, '[]');
    const ctl = new AbortController();
    await api.get('/g', { signal: ctl.signal });
    expect(calls[0]!.init.signal).toBe(ctl.signal);
  });

  it('getText accepts anything and answers text', async () => {
    answer(200, 'plain words');
    await expect(api.getText('/t')).resolves.toBe('plain words');
    expect(calls[0]!.init.headers.accept).toBe('*/*');
  });

  it('upload sends one form part named file and lets the browser set the content type', async () => {
    answer(200, '{"id":"f"}');
    await api.upload('/uploads', new Blob(['abc'], { type: 'text/plain' }));
    const body = calls[0]!.init.body as FormData;
    expect(body).toBeInstanceOf(FormData);
    expect([...body.keys()]).toEqual(['file']);
    expect(calls[0]!.init.headers['content-type']).toBeUndefined();
  });

  it('rejects a success body that is not JSON with the parse error', async () => {
    answer(200, 'not json');
    const err = await api.get('/g').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect(err).not.toBeInstanceOf(ApiError);
  });
});

describe('errors', () => {
  it.each([
    [400, '{"error":"validation","field":"name"}', 'validation', { error: 'validation', field: 'name' }],
    [502, '<html>bad gateway</html>', 'http_502', {}],
    [500, 'null', 'http_500', {}],
    [404, '{"error":""}', 'http_404', { error: '' }],
  ])('%s %s gives %s', async (status, body, message, parsed) => {
    answer(status, body);
    const err = (await api.get('/g').catch((e: unknown) => e)) as ApiError;
    expect(err).toBeInstanceOf(ApiError);
    expect(err.message).toBe(message);
    expect(err.status).toBe(status);
    expect(err.body).toEqual(parsed);
  });

  it('a 401 to a request with a token clears the store, even when the token was replaced meanwhile', async () => {
    const store = memoryStore('old');
    setTokenStore(store);
    let release!: () => void;
    vi.stubGlobal(
      'fetch',
      vi.fn(
        () =>
          new Promise<Response>((resolve) => {
            release = () => resolve(new Response('{"error":"unauthenticated"}', { status: 401 }));
          }),
      ),
    );
    const pending = api.get('/me').catch((e: unknown) => e);
    store.set('new');
    release();
    expect(((await pending) as ApiError).message).toBe('unauthenticated');
    expect(tokenStore.get()).toBeNull();
  });

  it('a 401 to a request without a token leaves the store alone', async () => {
    const store = memoryStore(null);
    setTokenStore(store);
    answer(401, '{"error":"unauthenticated"}');
    const clear = vi.spyOn(store, 'clear');
    await api.get('/me').catch(() => undefined);
    expect(clear).not.toHaveBeenCalled();
  });

  it('a network failure rejects with the browser error', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await expect(api.get('/g')).rejects.toThrow(TypeError);
  });
});

describe('web token store', () => {
  it('keeps the token in memory when storage throws', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
      removeItem: () => {
        throw new Error('denied');
      },
    } as unknown as Storage;
    const store = createWebTokenStore(broken);
    store.set('t1');
    expect(store.get()).toBe('t1');
    store.clear();
    expect(store.get()).toBeNull();
  });

  it('reads and writes the storage under its key', () => {
    localStorage.clear();
    const store = createWebTokenStore(localStorage);
    expect(store.get()).toBeNull();
    store.set('abc');
    expect(localStorage.getItem('larkspin.session')).toBe('abc');
    expect(createWebTokenStore(localStorage).get()).toBe('abc');
    store.clear();
    expect(localStorage.getItem('larkspin.session')).toBeNull();
  });

  it('works without any storage', () => {
    const store = createWebTokenStore(null);
    store.set('x');
    expect(store.get()).toBe('x');
  });
});
