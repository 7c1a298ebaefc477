import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLinkPreviewCache, fetchLinkPreview } from './link-preview';
import { cleanPreviewText, isPreviewableUrl, isSafeImageUrl, normalizePreview } from './preview-rules';
import { setTokenStore } from '../../../shared/api/token-store';

afterEach(() => vi.unstubAllGlobals());

describe('isSafeImageUrl and isPreviewableUrl', () => {
  it.each([
    ['https://img.example.com/a.png', true, true],
    ['HTTPS://Img.Example.COM/a.png', true, true],
    ['https://img.example.com:443/a', true, true],
    ['https://img.example.com:8443/a', false, false],
    ['https://img.example.com:/a', false, false],
    ['http://img.example.com/a', false, true],
    ['http://img.example.com:80/a', false, true],
    ['http://img.example.com:443/a', false, false],
    ['https://user@img.example.com/a', false, false],
    ['https://localhost/a', false, false],
    ['https://printer.local/a', false, false],
    ['https://wiki.corp/a', false, false],
    ['https://127.0.0.1/a', false, false],
    ['https://example/a', false, false],
    ['https://-bad.example.com/a', false, false],
    ['https://bad-.example.com/a', false, false],
    ['https://ex_ample.com/a', false, false],
    ['https://example.c/a', false, false],
    ['https://example.xn--p1ai/a', true, true],
    ['https://example.co1/a', false, false],
    ['https://exämple.com/a', false, false],
    ['https://example.com/a b', false, false],
    ['https://example.com/a\u007f', false, false],
    ['ftp://example.com/a', false, false],
    ['https://example.com/?' + 'q'.repeat(512), true, true],
    ['https://example.com/?' + 'q'.repeat(513), false, false],
    ['https://example.com/' + 'p'.repeat(2028), true, true],
    ['https://example.com/' + 'p'.repeat(2029), false, false],
    ['', false, false],
  ])('%s', (url, safe, previewable) => {
    expect(isSafeImageUrl(url)).toBe(safe);
    expect(isPreviewableUrl(url)).toBe(previewable);
  });
});

describe('normalizePreview', () => {
  it.each([
    [{ host: 'Example.COM', title: '  Hello\n\tworld  ' }, { host: 'example.com', title: 'Hello world' }],
    [{ host: 'example.com', siteName: 'Site', image: 'https://i.example.com/p.png' }, { host: 'example.com', siteName: 'Site', image: 'https://i.example.com/p.png' }],
    [{ host: 'example.com', title: 'T', image: 'http://i.example.com/p.png' }, { host: 'example.com', title: 'T' }],
    [{ host: 'example.com', title: '\u202eevil\u2066 \u0085 x\u0000' }, { host: 'example.com', title: 'evil x' }],
    [{ host: 'example.com', title: 'T', description: 'D', siteName: 42 }, { host: 'example.com', title: 'T', description: 'D' }],
    [{ host: 'example.com', description: 'only a description' }, null],
    [{ host: 'example.com', title: '   ' }, null],
    [{ host: 'example.com:8080', title: 'T' }, null],
    [{ host: 'user@example.com', title: 'T' }, null],
    [{ host: 'localhost', title: 'T' }, null],
    [{ title: 'T' }, null],
    [[{ host: 'example.com', title: 'T' }], null],
    [null, null],
    ['example.com', null],
  ])('%j', (input, output) => {
    expect(normalizePreview(input)).toEqual(output);
  });

  it('cuts texts by code points', () => {
    expect(cleanPreviewText('😀'.repeat(200), 150)).toBe('😀'.repeat(150));
    expect(normalizePreview({ host: 'example.com', title: 'x', description: 'd'.repeat(400), siteName: 's'.repeat(70) })).toEqual({
      host: 'example.com',
      title: 'x',
      description: 'd'.repeat(300),
      siteName: 's'.repeat(60),
    });
  });
});

describe('createLinkPreviewCache', () => {
  const titled = { preview: { host: 'example.com', title: 'Title' } };

  it('keeps a titled preview for an hour and an empty one for five minutes', async () => {
    let now = 0;
    const load = vi.fn(async (key: string) => (key.includes('titled') ? titled : { preview: null }));
    const cache = createLinkPreviewCache({ load, now: () => now });
    await cache.get('https://example.com/titled');
    await cache.get('https://example.com/empty');
    now = 299_999;
    await cache.get('https://example.com/titled');
    await cache.get('https://example.com/empty');
    expect(load).toHaveBeenCalledTimes(2);
    now = 300_000;
    await cache.get('https://example.com/empty');
    expect(load).toHaveBeenCalledTimes(3);
    now = 3_599_999;
    expect(await cache.get('https://example.com/titled')).toEqual({ host: 'example.com', title: 'Title' });
    expect(load).toHaveBeenCalledTimes(3);
    now = 3_600_000;
    await cache.get('https://example.com/titled');
    expect(load).toHaveBeenCalledTimes(4);
  });

  it('shares one request and one entry across fragments', async () => {
    const load = vi.fn(async () => titled);
    const cache = createLinkPreviewCache({ load });
    const [a, b] = await Promise.all([cache.get('https://example.com/p#one'), cache.get('https://example.com/p#two')]);
    expect(a).toEqual(b);
    await cache.get('https://example.com/p');
    expect(load).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledWith('https://example.com/p');
  });

  it('answers none without asking for an address that is not previewable', async () => {
    const load = vi.fn(async () => titled);
    const cache = createLinkPreviewCache({ load });
    expect(await cache.get('http://localhost:3000/')).toBeNull();
    expect(load).not.toHaveBeenCalled();
  });

  it('is switched off for good by link_preview_disabled; other failures count as none', async () => {
    const load = vi.fn(async (key: string) => {
      if (key.endsWith('/off')) throw new Error('link_preview_disabled');
      if (key.endsWith('/fail')) throw new Error('http_500');
      return titled;
    });
    const cache = createLinkPreviewCache({ load });
    await cache.get('https://example.com/a');
    expect(await cache.get('https://example.com/fail')).toBeNull();
    expect(await cache.get('https://example.com/off')).toBeNull();
    expect(await cache.get('https://example.com/a')).toBeNull();
    expect(await cache.get('https://example.com/new')).toBeNull();
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('tells what it already holds without asking: a preview, none, or nothing known yet', async () => {
    let now = 0;
    const load = vi.fn(async (key: string) => (key.includes('titled') ? titled : { preview: null }));
    const cache = createLinkPreviewCache({ load, now: () => now });
    expect(cache.peek('https://example.com/titled')).toBeUndefined();
    const pending = cache.get('https://example.com/titled');
    expect(cache.peek('https://example.com/titled')).toBeUndefined();
    await pending;
    await cache.get('https://example.com/empty');
    expect(cache.peek('https://example.com/titled#part')).toEqual({ host: 'example.com', title: 'Title' });
    expect(cache.peek('https://example.com/empty')).toBeNull();
    expect(cache.peek('http://localhost:3000/')).toBeNull();
    now = 300_000;
    expect(cache.peek('https://example.com/empty')).toBeUndefined();
    expect(cache.peek('https://example.com/titled')).toEqual({ host: 'example.com', title: 'Title' });
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('evicts the least recently used entry beyond its maximum', async () => {
    const load = vi.fn(async () => titled);
    const cache = createLinkPreviewCache({ load, maxEntries: 2 });
    await cache.get('https://example.com/1');
    await cache.get('https://example.com/2');
    await cache.get('https://example.com/1');
    await cache.get('https://example.com/3');
    await cache.get('https://example.com/1');
    expect(load).toHaveBeenCalledTimes(3);
    await cache.get('https://example.com/2');
    expect(load).toHaveBeenCalledTimes(4);
  });
});

describe('fetchLinkPreview', () => {
  it('asks the server once per cache of member and session, keeping at most four caches', async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ preview: { host: 'example.com', title: 'T' } }), { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    let token: string | null = null;
    setTokenStore({ get: () => token, set: (t) => (token = t), clear: () => (token = null) });
    const url = 'https://example.com/page';
    await fetchLinkPreview(url, 'm1');
    await fetchLinkPreview(url, 'm1');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect((fetchMock.mock.calls[0] as unknown as [string])[0]).toBe('/api/link-preview?url=https%3A%2F%2Fexample.com%2Fpage');
    await fetchLinkPreview(url, 'm2');
    token = 'tok';
    await fetchLinkPreview(url, 'm1');
    expect(fetchMock).toHaveBeenCalledTimes(3);
    for (const m of ['m3', 'm4', 'm5']) await fetchLinkPreview(url, m);
    await fetchLinkPreview(url, 'm1'); // the token cache for m1 is among the four newest
    expect(fetchMock).toHaveBeenCalledTimes(6);
    token = null;
    await fetchLinkPreview(url, 'm1'); // the oldest cache was dropped
    expect(fetchMock).toHaveBeenCalledTimes(7);
  });
});
