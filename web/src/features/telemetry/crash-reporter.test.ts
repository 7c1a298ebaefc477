import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCrashReporter, installCrashHandlers, type CrashReporterOptions } from './crash-reporter';
import { textPlainPost } from './api/text-plain-post';

function reporter(over: Partial<CrashReporterOptions> = {}) {
  const posts: { url: string; body: Record<string, unknown> }[] = [];
  const r = createCrashReporter({
    endpoint: () => 'http://127.0.0.1:1/api/telemetry/crash',
    post: (url, body) => void posts.push({ url, body: JSON.parse(body) as Record<string, unknown> }),
    pathname: () => '/c/C1',
    appVersion: '0.1.33',
    os: 'Linux x86_64',
    shell: true,
    ...over,
  });
  return { r, posts };
}

describe('the crash reporter', () => {
  it('sends the body with its fields and limits', () => {
    const { r, posts } = reporter({ appVersion: 'v'.repeat(70), os: 'o'.repeat(250) });
    expect(r.report('error', 'N'.repeat(250), 'm'.repeat(2100), 's'.repeat(17000))).toBe(true);
    expect(posts).toEqual([
      {
        url: 'http://127.0.0.1:1/api/telemetry/crash',
        body: {
          errorType: 'error',
          name: 'N'.repeat(200),
          message: 'm'.repeat(2000),
          stack: 's'.repeat(16000),
          url: '/c/C1',
          appVersion: 'v'.repeat(64),
          os: 'o'.repeat(200),
          shell: true,
        },
      },
    ]);
  });

  it.each<[string, unknown, unknown, unknown, boolean]>([
    ['only a stack', '', '', 'at x', true],
    ['all empty', '', '', '', false],
    ['nothing but non-texts', 5, null, {}, false],
    ['a resize-observer loop', 'Error', 'ResizeObserver loop completed with undelivered notifications.', 's', false],
    ['the same in other case', 'Error', 'resizeobserver LOOP limit exceeded', 's', false],
    ['a bare script error', 'Error', 'Script error', '', false],
    ['a script error with a full stop', 'Error', 'script error.', '', false],
    ['a script error with more text', 'Error', 'Script error in line 3', '', true],
  ])('%s: sent %s', (_name, name, message, stack, sent) => {
    const { r, posts } = reporter();
    expect(r.report('error', name, message, stack)).toBe(sent);
    expect(posts).toHaveLength(sent ? 1 : 0);
  });

  it('sends at most ten distinct reports; a repeat is refused without using up the allowance', () => {
    const { r, posts } = reporter();
    for (let i = 0; i < 9; i++) expect(r.report('error', 'E', `m${i}`, `stack ${i}`)).toBe(true);
    expect(r.report('error', 'E', 'other message', 'stack 0')).toBe(false);
    expect(r.report('error', 'E', 'm', 'stack 9')).toBe(true);
    expect(r.report('error', 'E', 'm', 'stack 10')).toBe(false);
    expect(r.count()).toBe(10);
    expect(posts).toHaveLength(10);
  });

  it('keys by type, name and the first 200 characters of the stack, else of the message', () => {
    const { r } = reporter();
    const stack = 'a'.repeat(200);
    expect(r.report('error', 'E', 'm', stack + 'one')).toBe(true);
    expect(r.report('error', 'E', 'm', stack + 'two')).toBe(false);
    expect(r.report('unhandledrejection', 'E', 'm', stack + 'two')).toBe(true);
    expect(r.report('error', 'F', 'm', stack)).toBe(true);
    expect(r.report('error', 'E', 'just a message', '')).toBe(true);
    expect(r.report('error', 'E', 'just a message', '')).toBe(false);
  });

  it.each([
    ['/c/C1?x=1#y', '/c/C1'],
    ['/invite/abcdefghijklmnopqrst', '/invite/<redacted>'],
    ['/invite/abcdefghijklmnopqrst/more', '/invite/<redacted>/more'],
    ['/settings#invite/x', '/settings'],
  ])('reports the path %s as %s', (path, url) => {
    const { r, posts } = reporter({ pathname: () => path });
    r.report('error', 'E', 'm', 's');
    expect(posts[0]!.body.url).toBe(url);
  });

  it('an unreadable path gives an empty url; a failing post answers false', () => {
    const { r, posts } = reporter({
      pathname: () => {
        throw new Error('no location');
      },
    });
    r.report('error', 'E', 'm', 's');
    expect(posts[0]!.body.url).toBe('');
    const failing = reporter({
      post: () => {
        throw new Error('offline');
      },
    });
    expect(failing.r.report('error', 'E', 'm', 's')).toBe(false);
  });

  it('takes a new version for later reports', () => {
    const { r, posts } = reporter();
    r.setAppVersion('0.2.0');
    r.report('error', 'E', 'm', 's');
    expect(posts[0]!.body.appVersion).toBe('0.2.0');
  });
});

describe('the window handlers', () => {
  const removers: (() => void)[] = [];
  afterEach(() => removers.splice(0).forEach((f) => f()));

  it('report errors and rejections in their forms, once per window', () => {
    const { r, posts } = reporter();
    removers.push(installCrashHandlers(window, r));
    installCrashHandlers(window, r);
    const err = new TypeError('bad');
    window.dispatchEvent(new ErrorEvent('error', { error: err, message: 'ignored' }));
    window.dispatchEvent(new ErrorEvent('error', { message: 'plain' }));
    const rejection = (reason: unknown) => {
      const e = new Event('unhandledrejection') as Event & { reason: unknown };
      e.reason = reason;
      window.dispatchEvent(e);
    };
    rejection({ message: 'gone' });
    rejection('just text');
    expect(posts.map((p) => [p.body.errorType, p.body.name, p.body.message, p.body.stack === ''])).toEqual([
      ['error', 'TypeError', 'bad', false],
      ['error', 'Error', 'plain', true],
      ['unhandledrejection', 'UnhandledRejection', 'gone', true],
      ['unhandledrejection', 'UnhandledRejection', 'just text', true],
    ]);
  });
});

describe('textPlainPost', () => {
  it('uses the beacon when it is accepted', async () => {
    const beacon = vi.fn(() => true);
    const fetchFn = vi.fn(async () => undefined);
    textPlainPost(beacon, fetchFn, Blob)('/u', '{"a":1}');
    expect(fetchFn).not.toHaveBeenCalled();
    const blob = (beacon.mock.calls[0] as unknown as [string, Blob])[1];
    expect(blob.type).toBe('text/plain');
    expect(await blob.text()).toBe('{"a":1}');
  });

  it.each<[string, ((u: string, b: Blob) => boolean) | undefined]>([
    ['no beacon', undefined],
    ['a refused beacon', () => false],
    [
      'a throwing beacon',
      () => {
        throw new Error('x');
      },
    ],
  ])('falls back to a keep-alive fetch with %s', (_name, beacon) => {
    const fetchFn = vi.fn(async () => Promise.reject(new Error('offline')));
    textPlainPost(beacon, fetchFn, Blob)('/u', 'b');
    expect(fetchFn).toHaveBeenCalledWith('/u', { method: 'POST', headers: { 'content-type': 'text/plain' }, body: 'b', keepalive: true, credentials: 'omit' });
  });
});
