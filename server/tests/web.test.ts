import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { testApp } from './helper.js';

const dist = mkdtempSync(join(tmpdir(), 'tidewren-dist-'));
mkdirSync(join(dist, 'assets'));
writeFileSync(join(dist, 'index.html'), '<!doctype html><title>page</title>');
writeFileSync(join(dist, 'admin.html'), '<!doctype html><title>console</title>');
writeFileSync(join(dist, 'assets', 'app.js'), 'console.log(1)');
writeFileSync(join(dist, 'assets', 'index-Ab3_x-9Z.js'), 'console.log(2)');
writeFileSync(join(dist, 'site.webmanifest'), '{}');
afterAll(() => rmSync(dist, { recursive: true, force: true }));

describe('browser mode', () => {
  it.each([
    ['/', 'page'],
    ['/c/abc?m=1', 'page'],
    ['/login', 'page'],
    ['/admin', 'console'],
    ['/admin/teams', 'console'],
  ])('answers %s with the page entry', async (url, title) => {
    const app = await testApp({ webDist: dist });
    const res = await app.inject({ method: 'GET', url });
    expect(res.statusCode).toBe(200);
    expect(res.headers['content-type']).toContain('text/html');
    expect(res.body).toContain(`<title>${title}</title>`);
  });

  it('serves assets and never falls back for API or realtime paths', async () => {
    const app = await testApp({ webDist: dist });
    const js = await app.inject({ method: 'GET', url: '/assets/app.js' });
    expect(js.statusCode).toBe(200);
    expect(js.headers['content-type']).toContain('javascript');
    for (const url of ['/api/nothing', '/events/other']) {
      const res = await app.inject({ method: 'GET', url });
      expect(res.statusCode).toBe(404);
      expect(res.json()).toEqual({ error: 'not_found' });
    }
    expect((await app.inject({ method: 'GET', url: '/../package.json' })).body).not.toContain('"dependencies"');
  });

  it('lets a browser keep the files named by their content, and asks it to check everything else', async () => {
    const app = await testApp({ webDist: dist });
    const cacheControl = async (url: string) => (await app.inject({ method: 'GET', url })).headers['cache-control'];
    expect(await cacheControl('/assets/index-Ab3_x-9Z.js')).toBe('public, max-age=31536000, immutable');
    for (const url of ['/assets/app.js', '/site.webmanifest', '/index.html', '/', '/c/abc']) expect(await cacheControl(url)).toBe('no-cache');
  });

  it('sends the page documents with a policy that forbids framing and scripts from anywhere but the build', async () => {
    const app = await testApp({ webDist: dist });
    for (const url of ['/', '/index.html', '/c/abc', '/invite/some-token', '/admin']) {
      const res = await app.inject({ method: 'GET', url });
      const directives = String(res.headers['content-security-policy'] ?? '').split(';').map((d) => d.trim());
      expect(directives, url).toContain("frame-ancestors 'none'");
      expect(directives, url).toContain("script-src 'self'");
      expect(directives, url).toContain("object-src 'none'");
      expect(directives, url).toContain("default-src 'self'");
    }
    // Scripts and other files are no documents and carry none.
    expect((await app.inject({ method: 'GET', url: '/assets/app.js' })).headers['content-security-policy']).toBeUndefined();
  });
});
