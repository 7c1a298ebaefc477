import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../shared/api/api-client';
import { setBuildSettingsForTesting } from '../../shared/api/server-origin';
import { setTokenStore, type TokenStore } from '../../shared/api/token-store';
import { login, registerAccount, requestPasswordReset, resetPassword, sessionFromLogin, signup } from './api/account-calls';
import { authModeOf, type AuthConfigState } from './auth-mode';
import { signOut } from './sign-out';
import { deviceVerifyUrl, isOpenableAddress, openBlankWindow } from './verify-url';

function memoryStore(initial: string | null = null) {
  let token = initial;
  const store: TokenStore & { writes: string[] } = {
    writes: [],
    get: () => token,
    set: (t) => {
      token = t;
      store.writes.push('set ' + t);
    },
    clear: () => {
      token = null;
      store.writes.push('clear');
    },
  };
  return store;
}

afterEach(() => {
  vi.unstubAllGlobals();
  setBuildSettingsForTesting({});
});

describe('authModeOf', () => {
  it.each<[string, AuthConfigState, string]>([
    ['local account wins over device-only', { data: { localAccount: true, mode: 'vellicor' }, isPending: false }, 'local'],
    ['device-only', { data: { localAccount: false, mode: 'vellicor', vellicorLogin: true }, isPending: false }, 'vellicor'],
    ['both', { data: { localAccount: false, mode: 'local', vellicorLogin: true }, isPending: false }, 'local+vellicor'],
    ['neither named', { data: { localAccount: false, mode: 'local', vellicorLogin: false }, isPending: false }, 'local'],
    ['still loading', { isPending: true }, 'pending'],
    ['no configuration on the server', { isPending: false, error: new ApiError('not_found', 404, {}) }, 'local'],
    ['server out of reach', { isPending: false, error: new TypeError('Failed to fetch') }, 'unreachable'],
    ['another server error', { isPending: false, error: new ApiError('http_500', 500, {}) }, 'unreachable'],
  ])('%s', (_name, state, mode) => {
    expect(authModeOf(state)).toBe(mode);
  });
});

describe('sessionFromLogin', () => {
  it('in a cookie session keeps no token', () => {
    const store = memoryStore('stale');
    setTokenStore(store);
    expect(sessionFromLogin({ workspaceId: 'W' })).toEqual({ workspaceId: 'W' });
    expect(store.get()).toBeNull();
  });

  it('in a token session stores the token, and fails without one', () => {
    vi.stubGlobal('__LARKSPIN__', {});
    const store = memoryStore();
    setTokenStore(store);
    sessionFromLogin({ sessionToken: 'tok' });
    expect(store.get()).toBe('tok');
    expect(() => sessionFromLogin({ workspaceId: 'W' })).toThrow('session_token_missing');
    expect(() => sessionFromLogin({ sessionToken: '' })).toThrow('session_token_missing');
  });

  it('login sends the session mode and stores the answer', async () => {
    vi.stubGlobal('__LARKSPIN__', {});
    const store = memoryStore();
    setTokenStore(store);
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ sessionToken: 'tok', workspaceId: 'W' }), { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    await login('ada@example.com', 'pw');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/api/auth/login');
    expect(JSON.parse(init.body as string)).toEqual({ email: 'ada@example.com', password: 'pw', session: 'token' });
    expect(store.get()).toBe('tok');
  });
});

describe('the other account calls', () => {
  const reply = (body: unknown, status = 200) => vi.fn(async () => new Response(JSON.stringify(body), { status }));
  const sent = (fetchMock: ReturnType<typeof reply>) => {
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    return { url, method: init.method, body: JSON.parse(init.body as string) as unknown };
  };

  it.each([
    ['signup', '/api/auth/signup', () => signup({ email: 'e@x.org', password: 'pw', name: 'E', handle: 'e', workspaceName: 'W' })],
    ['registerAccount', '/api/auth/register', () => registerAccount({ email: 'e@x.org', password: 'pw', name: 'E', handle: 'e' })],
  ])('%s adds the session mode to the caller\'s fields and keeps the token in a token session', async (_name, path, call) => {
    vi.stubGlobal('__LARKSPIN__', {});
    const store = memoryStore();
    setTokenStore(store);
    const fetchMock = reply({ sessionToken: 'new', workspaceId: null, emailVerificationRequired: true });
    vi.stubGlobal('fetch', fetchMock);
    await expect(call()).resolves.toEqual({ sessionToken: 'new', workspaceId: null, emailVerificationRequired: true });
    const request = sent(fetchMock);
    expect(request.url).toBe(path);
    expect(request.method).toBe('POST');
    expect(request.body).toMatchObject({ email: 'e@x.org', password: 'pw', session: 'token' });
    expect(store.get()).toBe('new');
  });

  it('signup in a cookie session keeps no token, and in a token session fails without one', async () => {
    const store = memoryStore('stale');
    setTokenStore(store);
    vi.stubGlobal('fetch', reply({ workspaceId: 'W' }));
    await signup({ email: 'e@x.org' });
    expect(store.get()).toBeNull();

    vi.stubGlobal('__LARKSPIN__', {});
    const fetchMock = reply({ workspaceId: 'W' });
    vi.stubGlobal('fetch', fetchMock);
    await expect(signup({ email: 'e@x.org' })).rejects.toThrow('session_token_missing');
    expect(sent(fetchMock).body).toEqual({ email: 'e@x.org', session: 'token' });
    expect(store.get()).toBeNull();
  });

  it('signup passes the server\'s refusal on as its error code', async () => {
    setTokenStore(memoryStore());
    vi.stubGlobal('fetch', reply({ error: 'registration_closed' }, 403));
    await expect(signup({ email: 'e@x.org' })).rejects.toMatchObject({ message: 'registration_closed', status: 403 });
  });

  it('the password reset calls send their fields and store nothing', async () => {
    vi.stubGlobal('__LARKSPIN__', {});
    const store = memoryStore('kept');
    setTokenStore(store);
    let fetchMock = reply({ ok: true });
    vi.stubGlobal('fetch', fetchMock);
    await requestPasswordReset('e@x.org');
    expect(sent(fetchMock)).toEqual({ url: '/api/auth/request-reset', method: 'POST', body: { email: 'e@x.org' } });
    fetchMock = reply({ ok: true });
    vi.stubGlobal('fetch', fetchMock);
    await resetPassword('T0K', 'new-pw');
    expect(sent(fetchMock)).toEqual({ url: '/api/auth/reset-password', method: 'POST', body: { token: 'T0K', password: 'new-pw' } });
    expect(store.get()).toBe('kept');
  });
});

describe('deviceVerifyUrl', () => {
  const base = 'https://chat.example/activate?code=AB-CD';
  it.each<[string, string, Parameters<typeof deviceVerifyUrl>[1], string | null]>([
    ['a browser, e-mail', base, { inShell: false }, base],
    ['the shell asks to come back', base, { inShell: true }, 'https://chat.example/activate?code=AB-CD&return=tidewren'],
    ['a provider is carried', base, { inShell: true, provider: 'github' }, 'https://chat.example/activate?code=AB-CD&return=tidewren&provider=github'],
    [
      'choose mode goes by the sign-in page',
      base,
      { inShell: false, provider: 'google', choose: true },
      'https://chat.example/login?next=%2Factivate%3Fcode%3DAB-CD%26provider%3Dgoogle&provider=google',
    ],
    ['choose mode leaves other paths', 'https://chat.example/device?x=1', { inShell: false, choose: true }, 'https://chat.example/device?x=1'],
    ['loopback http is fine', 'http://127.0.0.1:8787/activate?code=A', { inShell: false }, 'http://127.0.0.1:8787/activate?code=A'],
    ['plain http elsewhere is refused', 'http://chat.example/activate', { inShell: false }, null],
    ['a script address is refused', 'javascript:alert(1)', { inShell: false }, null],
    ['a data address is refused', 'data:text/html,hi', { inShell: true }, null],
    ['no address at all', 'not a url', { inShell: false }, null],
  ])('%s', (_name, address, options, expected) => {
    expect(deviceVerifyUrl(address, options)).toBe(expected);
  });

  it('only https and loopback http may be opened', () => {
    expect(['https://a.example/', 'http://localhost:1/', 'http://[::1]:2/'].map(isOpenableAddress)).toEqual([true, true, true]);
    expect(['http://10.0.0.1/', 'file:///etc/passwd', 'tidewren://login/a/b'].map(isOpenableAddress)).toEqual([false, false, false]);
  });
});

describe('openBlankWindow', () => {
  it('opens a blank window without an opener, sends it on and closes it once', () => {
    const win = { opener: {} as unknown, closed: false, location: { replace: vi.fn() }, close: vi.fn() };
    const open = vi.fn(() => win as unknown as Window);
    const blank = openBlankWindow(open);
    expect(open).toHaveBeenCalledWith('about:blank', '_blank');
    expect(win.opener).toBeNull();
    expect(blank.navigate('https://a.example/')).toBe(true);
    expect(win.location.replace).toHaveBeenCalledWith('https://a.example/');
    blank.close();
    blank.close();
    expect(win.close).toHaveBeenCalledTimes(1);
    win.closed = true;
    expect(blank.navigate('https://a.example/')).toBe(false);
    expect(openBlankWindow(() => null).navigate('https://a.example/')).toBe(false);
  });
});

describe('signOut', () => {
  it('reloads only after the token removal has reached its store', async () => {
    const order: string[] = [];
    let release!: () => void;
    const store: TokenStore = {
      get: () => null,
      set: () => undefined,
      clear: () => order.push('clear'),
      flush: () => new Promise<void>((r) => (release = r)).then(() => void order.push('flushed')),
    };
    const load = vi.fn((path: string) => order.push('load ' + path));
    const done = signOut({ logout: async () => order.push('logout'), store, load });
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(['logout', 'clear']);
    expect(load).not.toHaveBeenCalled();
    release();
    await done;
    expect(order).toEqual(['logout', 'clear', 'flushed', 'load /login']);
  });

  it('signs out on this device when the server call fails', async () => {
    const store = memoryStore('tok');
    const load = vi.fn();
    await signOut({ logout: () => Promise.reject(new Error('offline')), store, load });
    expect(store.get()).toBeNull();
    expect(load).toHaveBeenCalledWith('/login');
  });
});
