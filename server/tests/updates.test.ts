import { describe, expect, it } from 'vitest';
import { testApp } from './helper.js';

const MANIFEST = '/larkspin/latest/linux-x86_64.json';
const release = {
  version: '0.1.34',
  notes: 'Faster start.',
  pub_date: '2026-12-01T10:00:00Z',
  url: 'http://127.0.0.1:8787/larkspin/0.1.34/tidewren-linux-x86_64.tar.gz',
  signature: 'dW50cnVzdGVkIGNvbW1lbnQ6',
};

describe('the shell update server', () => {
  it('answers that there is no newer release, for every platform and without a session', async () => {
    const app = await testApp({ testMode: false });
    for (const path of [MANIFEST, '/larkspin/latest/linux-aarch64.json', '/larkspin/latest/darwin-aarch64.json']) {
      const res = await app.inject({ method: 'GET', url: path });
      expect(res.statusCode, path).toBe(204);
      expect(res.body, path).toBe('');
    }
  });

  it('knows only manifest names', async () => {
    const app = await testApp({ testMode: false });
    for (const path of ['/larkspin/latest/linux.json', '/larkspin/latest/linux-x86_64.txt', '/larkspin/latest/..%2Fetc-passwd.json']) {
      expect((await app.inject({ method: 'GET', url: path })).statusCode, path).toBe(404);
    }
  });

  it('offers the release a test sets, and nothing again once it is taken back', async () => {
    const app = await testApp();
    expect((await app.inject({ method: 'POST', url: '/api/test/update-offer', payload: { manifest: release } })).statusCode).toBe(204);
    const offered = await app.inject({ method: 'GET', url: MANIFEST });
    expect(offered.statusCode).toBe(200);
    expect(offered.headers['content-type']).toMatch(/^application\/json/);
    expect(offered.json()).toEqual(release);
    await app.inject({ method: 'POST', url: '/api/test/update-offer', payload: { manifest: null } });
    expect((await app.inject({ method: 'GET', url: MANIFEST })).statusCode).toBe(204);
  });

  it('has no offer control outside test mode', async () => {
    const app = await testApp({ testMode: false });
    const res = await app.inject({ method: 'POST', url: '/api/test/update-offer', payload: { manifest: release } });
    expect(res.statusCode).toBe(404);
    expect((await app.inject({ method: 'GET', url: MANIFEST })).statusCode).toBe(204);
  });
});
