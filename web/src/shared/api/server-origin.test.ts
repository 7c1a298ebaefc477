import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { absoluteUrl, apiBase, getServerOrigin, sessionMode, setBuildSettingsForTesting, setServerOrigin, sseUrl, wsUrl } from './server-origin';

beforeEach(() => setBuildSettingsForTesting({}));
afterEach(() => vi.unstubAllGlobals());

describe('setServerOrigin', () => {
  it.each([
    ['https://chat.example.com', 'https://chat.example.com'],
    ['https://chat.example.com/', 'https://chat.example.com'],
    ['HTTPS://Chat.Example.COM:443/', 'https://chat.example.com'],
    ['https://chat.example.com:8443', 'https://chat.example.com:8443'],
    ['http://127.0.0.1:8080', 'http://127.0.0.1:8080'],
    ['http://localhost:3000/', 'http://localhost:3000'],
    ['http://[::1]:9000', 'http://[::1]:9000'],
  ])('accepts %s as %s', (text, origin) => {
    expect(setServerOrigin(text)).toBe(true);
    expect(getServerOrigin()).toBe(origin);
  });

  it.each([
    'https://chat.example.com/api',
    'https://chat.example.com/?',
    'https://chat.example.com/#',
    'https://chat.example.com?x=1',
    'https://user@chat.example.com',
    'https://user:pw@chat.example.com',
    'http://chat.example.com',
    'http://127.0.0.2',
    'ftp://chat.example.com',
    'not a url',
    '',
  ])('refuses %j and keeps the previous origin', (text) => {
    setServerOrigin('https://kept.example.com');
    expect(setServerOrigin(text)).toBe(false);
    expect(getServerOrigin()).toBe('https://kept.example.com');
  });

  it('forgets the origin for null', () => {
    setServerOrigin('https://a.example.com');
    expect(setServerOrigin(null)).toBe(true);
    expect(getServerOrigin()).toBeNull();
  });
});

describe('derived addresses', () => {
  const page = (href: string) => vi.stubGlobal('location', new URL(href));

  it.each([
    ['https://app.example.com/x', null, '/api', 'wss://app.example.com/events', 'https://app.example.com/events/stream'],
    ['http://127.0.0.1:5183/', null, '/api', 'ws://127.0.0.1:5183/events', 'http://127.0.0.1:5183/events/stream'],
    [
      'http://localhost/',
      'https://chat.example.com',
      'https://chat.example.com/api',
      'wss://chat.example.com/events',
      'https://chat.example.com/events/stream',
    ],
    ['https://x.example/', 'http://127.0.0.1:8080', 'http://127.0.0.1:8080/api', 'ws://127.0.0.1:8080/events', 'http://127.0.0.1:8080/events/stream'],
  ])('page %s, origin %s', (href, origin, api, ws, sse) => {
    page(href);
    setServerOrigin(origin);
    expect(apiBase()).toBe(api);
    expect(wsUrl()).toBe(ws);
    expect(sseUrl()).toBe(sse);
  });

  it('uses the build settings when no origin is set', () => {
    page('https://app.example.com/');
    setBuildSettingsForTesting({ API_URL: 'https://api.example.com/v1', WS_URL: 'rt' });
    expect(apiBase()).toBe('https://api.example.com/v1');
    expect(wsUrl()).toBe('wss://app.example.com/rt');
    setBuildSettingsForTesting({ WS_URL: 'wss://rt.example.com/e' });
    expect(wsUrl()).toBe('wss://rt.example.com/e');
    expect(sseUrl()).toBe('https://rt.example.com/e/stream');
  });

  it.each([
    [null, undefined, '/files/a?x=1#frag', '/files/a?x=1'],
    [null, undefined, 'https://other.example.com/p/q?r=1#s', '/p/q?r=1'],
    ['https://chat.example.com', undefined, 'https://other.example.com/p/q?r=1#s', 'https://chat.example.com/p/q?r=1'],
    ['https://chat.example.com', undefined, '/api/files/f1/raw', 'https://chat.example.com/api/files/f1/raw'],
    [null, 'https://api.example.com/api', '/x?y', 'https://api.example.com/x?y'],
  ])('absoluteUrl with origin %s and API_URL %s: %s', (origin, apiUrl, input, output) => {
    page('https://app.example.com/');
    setBuildSettingsForTesting({ API_URL: apiUrl });
    setServerOrigin(origin);
    expect(absoluteUrl(input)).toBe(output);
  });
});

describe('sessionMode', () => {
  it('is cookie in a browser and token inside the shell', () => {
    expect(sessionMode()).toBe('cookie');
    vi.stubGlobal('__LARKSPIN__', {});
    expect(sessionMode()).toBe('token');
  });
  it('follows SESSION_MODE when it names a mode', () => {
    setBuildSettingsForTesting({ SESSION_MODE: ' TOKEN ' });
    expect(sessionMode()).toBe('token');
    setBuildSettingsForTesting({ SESSION_MODE: 'other' });
    expect(sessionMode()).toBe('cookie');
  });
});
