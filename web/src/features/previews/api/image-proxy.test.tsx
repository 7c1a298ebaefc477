import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createObjectUrlCache, fetchProxiedImage, imageProxyUrl, proxiedImages, useProxiedImage, type ObjectUrlApi } from './image-proxy';

afterEach(() => vi.unstubAllGlobals());

function fakeUrls() {
  let n = 0;
  const revoked: string[] = [];
  const api: ObjectUrlApi = { create: () => `blob:${++n}`, revoke: (u) => revoked.push(u) };
  return { api, revoked };
}
const blob = () => Promise.resolve(new Blob(['x']));

describe('imageProxyUrl and fetchProxiedImage', () => {
  it('builds the proxy address', () => {
    expect(imageProxyUrl('https://srv/api//', 'https://img.example.com/a b.png')).toBe(
      'https://srv/api/image-proxy?url=https%3A%2F%2Fimg.example.com%2Fa%20b.png',
    );
  });

  it('sends the bearer token without cookies or referrer', async () => {
    const fetchMock = vi.fn(async () => new Response('img', { status: 200, headers: { 'content-type': 'image/png' } }));
    vi.stubGlobal('fetch', fetchMock);
    await fetchProxiedImage('https://i.example.com/p.png', { apiBase: '/api', token: 'tok' });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/api/image-proxy?url=https%3A%2F%2Fi.example.com%2Fp.png');
    expect(init.credentials).toBe('omit');
    expect(init.referrerPolicy).toBe('no-referrer');
    expect(init.headers).toEqual({ authorization: 'Bearer tok' });
  });

  it.each([
    [200, 'image/png', null],
    [200, 'IMAGE/JPEG; charset=binary', null],
    [200, ' image/webp ', null],
    [200, 'image/gif', null],
    [200, 'image/svg+xml', 'not an image'],
    [200, 'text/html', 'not an image'],
    [200, '', 'not an image'],
    [404, 'image/png', 'image proxy 404'],
    [502, 'text/plain', 'image proxy 502'],
  ])('status %s with %j', async (status, type, error) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('b', { status, headers: type ? { 'content-type': type } : {} })));
    const result = fetchProxiedImage('https://i.example.com/p', { apiBase: '/api', token: null });
    if (error) await expect(result).rejects.toThrow(error);
    else await expect(result).resolves.toBeInstanceOf(Blob);
  });
});

describe('createObjectUrlCache', () => {
  it('releases the least recently used entry when the 49th distinct key loads', async () => {
    const { api, revoked } = fakeUrls();
    const cache = createObjectUrlCache(48, api);
    for (let i = 0; i < 48; i++) await cache.load(`k${i}`, blob);
    await cache.load('k0', blob); // k0 becomes the most recent
    expect(revoked).toEqual([]);
    await cache.load('k48', blob);
    expect(revoked).toEqual(['blob:2']); // k1
    expect(cache.size()).toBe(48);
  });

  it('shares a load in flight and does not cache failures', async () => {
    const { api } = fakeUrls();
    const cache = createObjectUrlCache(4, api);
    const loader = vi.fn(blob);
    const [a, b] = await Promise.all([cache.load('k', loader), cache.load('k', loader)]);
    expect(a).toBe(b);
    expect(loader).toHaveBeenCalledTimes(1);
    const failing = vi.fn(() => Promise.reject(new Error('image proxy 500')));
    await expect(cache.load('bad', failing)).rejects.toThrow('image proxy 500');
    await expect(cache.load('bad', failing)).rejects.toThrow();
    expect(failing).toHaveBeenCalledTimes(2);
    expect(cache.size()).toBe(1);
  });

  it('never releases an entry a picture still holds; it goes once released', async () => {
    const { api, revoked } = fakeUrls();
    const cache = createObjectUrlCache(2, api);
    const held = await cache.load('held', blob, true);
    await cache.load('a', blob);
    await cache.load('b', blob);
    await cache.load('c', blob);
    expect(revoked).not.toContain(held);
    expect(cache.size()).toBe(2);
    // Two holders through a shared load: both must let go.
    const [x] = await Promise.all([cache.load('twice', blob, true), cache.load('twice', blob, true)]);
    await cache.load('d', blob);
    expect(revoked).not.toContain(x);
    cache.release('twice');
    await cache.load('e', blob);
    expect(revoked).not.toContain(x);
    cache.release('twice');
    cache.release('held');
    // Within the limit nothing needs to go; the next loads release the least recent ones.
    expect(revoked).not.toContain(held);
    await cache.load('f', blob);
    expect(revoked).toContain(held);
    await cache.load('g', blob);
    expect(revoked).toContain(x);
    expect(cache.size()).toBe(2);
  });
});

describe('useProxiedImage', () => {
  function Probe({ url, onFailure }: { url: string; onFailure?: (e: unknown) => void }) {
    const src = useProxiedImage(url, onFailure);
    return <img alt="" data-src={src ?? 'null'} />;
  }

  it('in a cookie session gives the proxy address directly', () => {
    const { container } = render(<Probe url="https://i.example.com/a.png" />);
    expect(container.querySelector('img')!.dataset.src).toBe('/api/image-proxy?url=https%3A%2F%2Fi.example.com%2Fa.png');
  });

  it('in a token session shows an object address and holds it while mounted', async () => {
    vi.stubGlobal('__LARKSPIN__', {});
    vi.stubGlobal('fetch', vi.fn(async () => new Response('png', { status: 200, headers: { 'content-type': 'image/png' } })));
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    const url = 'https://i.example.com/held.png';
    const { container, unmount } = render(<Probe url={url} />);
    expect(container.querySelector('img')!.dataset.src).toBe('null');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    const src = container.querySelector('img')!.dataset.src!;
    expect(src).toMatch(/^blob:/);
    // 48 other pictures load meanwhile: the shown one stays.
    for (let i = 0; i < 50; i++) await proxiedImages.load(`https://i.example.com/${i}.png`, blob);
    expect(revoke.mock.calls.map((c) => c[0])).not.toContain(src);
    unmount();
    await proxiedImages.load('https://i.example.com/one-more.png', blob);
    expect(revoke.mock.calls.map((c) => c[0])).toContain(src);
  });

  it('reports a failure', async () => {
    vi.stubGlobal('__LARKSPIN__', {});
    vi.stubGlobal('fetch', vi.fn(async () => new Response('no', { status: 403 })));
    const onFailure = vi.fn();
    render(<Probe url="https://i.example.com/forbidden.png" onFailure={onFailure} />);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(onFailure).toHaveBeenCalledWith(new Error('image proxy 403'));
  });
});
