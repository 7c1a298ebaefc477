// @vitest-environment node
// The crash and usage reporters against the substitute server on loopback:
// what they post as plain text arrives as the report the server keeps.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildApp } from '../../server/src/app';
import { apiBase, setServerOrigin } from '../src/shared/api/server-origin';
import { createCrashReporter } from '../src/features/telemetry/crash-reporter';
import { textPlainPost } from '../src/features/telemetry/api/text-plain-post';
import { createUsageReporter, detectOs, sendHelpRequest } from '../src/features/telemetry/usage-reporter';

let dir = '';
let app: FastifyInstance;
let origin = '';

async function received(): Promise<{ kind: string; body: Record<string, unknown> }[]> {
  const res = await fetch(origin + '/api/test/telemetry');
  return ((await res.json()) as { reports: { kind: string; body: Record<string, unknown> }[] }).reports;
}

const post = textPlainPost(undefined, (url, init) => fetch(url, init), Blob);

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tidewren-telemetry-'));
  app = await buildApp({ dbPath: join(dir, 'chat.db'), testMode: true, agentDelayMs: -1, pingIntervalMs: 0, logger: false });
  const address = await app.listen({ host: '127.0.0.1', port: 0 });
  origin = `http://127.0.0.1:${new URL(address).port}`;
  expect(setServerOrigin(origin)).toBe(true);
});

afterAll(async () => {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
});

beforeEach(async () => {
  await fetch(origin + '/api/test/reset', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
});

describe('reports reach the server', () => {
  it('a crash report arrives whole, a repeat does not arrive again', async () => {
    const reporter = createCrashReporter({
      endpoint: () => apiBase() + '/telemetry/crash',
      post,
      pathname: () => '/invite/abcdefghijklmnop',
      appVersion: '0.1.33',
      os: 'Linux x86_64',
      shell: true,
    });
    reporter.setAppVersion('0.2.0');
    expect(reporter.report('error', 'OpenExternalError', 'open_external failed: https://x.example', '')).toBe(true);
    expect(reporter.report('error', 'OpenExternalError', 'open_external failed: https://x.example', '')).toBe(false);
    expect(reporter.report('unhandledrejection', 'TypeError', 'bad', 'at f (app.js:1)')).toBe(true);
    await vi.waitFor(async () => expect(await received()).toHaveLength(2), { timeout: 5000, interval: 25 });
    expect(await received()).toEqual([
      {
        kind: 'crash',
        body: {
          errorType: 'error',
          name: 'OpenExternalError',
          message: 'open_external failed: https://x.example',
          stack: '',
          url: '/invite/<redacted>',
          appVersion: '0.2.0',
          os: 'Linux x86_64',
          shell: true,
        },
      },
      {
        kind: 'crash',
        body: {
          errorType: 'unhandledrejection',
          name: 'TypeError',
          message: 'bad',
          stack: 'at f (app.js:1)',
          url: '/invite/<redacted>',
          appVersion: '0.2.0',
          os: 'Linux x86_64',
          shell: true,
        },
      },
    ]);
  });

  it('usage events arrive only with consent; the help request arrives without', async () => {
    let consent = false;
    const reporter = createUsageReporter({
      endpoint: () => apiBase() + '/telemetry/feature',
      post,
      consent: () => consent,
      appVersion: () => '0.1.33',
      os: 'Linux x86_64',
      shell: false,
      storage: null,
    });
    expect(reporter.track('auth.login.clicked', { provider: 'github' })).toBe(false);
    consent = true;
    expect(reporter.track('auth.login.failed', { provider: 'github', reason: 'denied' })).toBe(true);
    sendHelpRequest('tidewren_login', post);
    await vi.waitFor(async () => expect(await received()).toHaveLength(2), { timeout: 5000, interval: 25 });
    const reports = await received();
    expect(reports).toContainEqual({
      kind: 'feature',
      body: { consent: true, feature: 'auth.login.failed', metadata: { provider: 'github', reason: 'denied' }, appVersion: '0.1.33', os: 'Linux x86_64', shell: false },
    });
    expect(reports).toContainEqual({
      kind: 'feature',
      body: { consent: true, feature: 'web.auth.help_requested', appVersion: 'tidewren-web', os: detectOs(), metadata: { flow: 'tidewren_login' } },
    });
  });
});
