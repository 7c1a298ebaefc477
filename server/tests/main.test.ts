import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const children: ChildProcess[] = [];
afterEach(() => {
  for (const c of children.splice(0)) c.kill('SIGTERM');
});

/** Starts the server as `scripts/run` does and answers its address once it listens. */
function start(env: Record<string, string>): Promise<{ child: ChildProcess; base: string; output: () => string }> {
  const child = spawn(process.execPath, ['--import', 'tsx', 'server/src/main.ts'], {
    cwd: root,
    env: { ...process.env, TIDEWREN_PORT: '0', TIDEWREN_LOG: '0', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  let out = '';
  // No timer of its own: the start ends in its "listening" line or in the process's exit, and a start
  // that hangs is the test's time-out to report (a loaded machine compiles and seeds slowly).
  return new Promise((resolvePromise, reject) => {
    const onData = (d: Buffer) => {
      out += d.toString();
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m && out.includes('demo sign-in')) {
        resolvePromise({ child, base: m[1]!, output: () => out });
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', onData);
    child.on('exit', (code) => reject(new Error(`exited ${code}: ${out}`)));
  });
}

function stop(child: ChildProcess): Promise<void> {
  return new Promise((r) => {
    child.once('exit', () => r());
    child.kill('SIGTERM');
  });
}

// Each case starts whole server processes (compiling the sources and writing the demo): far slower than a
// request through inject, so these cases get a wider time-out than the suite's.
describe('the server started from the command line', { timeout: 120_000 }, () => {
  it('keeps the demo database under the XDG data directory, prints the sign-in, and keeps data across restarts', async () => {
    const data = mkdtempSync(join(tmpdir(), 'tidewren-xdg-'));
    try {
      const first = await start({ XDG_DATA_HOME: data });
      expect(first.output()).toContain('demo sign-in: ada@example.com / tidewren-demo');
      expect(existsSync(join(data, 'tidewren', 'demo.sqlite'))).toBe(true);
      const login = await fetch(`${first.base}/api/auth/login`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'ada@example.com', password: 'tidewren-demo', session: 'token' }),
      });
      expect(login.status).toBe(200);
      const { sessionToken } = (await login.json()) as { sessionToken: string };
      const auth = { authorization: `Bearer ${sessionToken}` };
      const convs = (await (await fetch(`${first.base}/api/conversations`, { headers: auth })).json()) as { conversations: { id: string; name?: string }[] };
      expect(convs.conversations.filter((c) => c.name).map((c) => c.name)).toEqual(['design', 'engineering', 'general', 'launch', 'random']);
      const general = convs.conversations.find((c) => c.name === 'general')!;
      const sent = await fetch(`${first.base}/api/conversations/${general.id}/messages`, {
        method: 'POST',
        headers: { ...auth, 'content-type': 'application/json' },
        body: JSON.stringify({ bodyMd: 'kept across restarts', parentId: null, attachments: [], clientMessageId: 'restart-1' }),
      });
      expect(sent.status).toBe(201);
      // Without test mode there are no test controls.
      expect((await fetch(`${first.base}/api/test/mail`)).status).toBe(404);
      await stop(first.child);

      const second = await start({ XDG_DATA_HOME: data });
      const page = (await (await fetch(`${second.base}/api/conversations/${general.id}/messages?limit=5`, { headers: auth })).json()) as { messages: { bodyMd: string }[] };
      expect(page.messages.map((m) => m.bodyMd)).toContain('kept across restarts');
      await stop(second.child);
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
  });

  it('turns on the test controls only with TIDEWREN_TEST_MODE=1', async () => {
    const s = await start({ TIDEWREN_DB: ':memory:', TIDEWREN_TEST_MODE: '1', TIDEWREN_SEED: 'none' });
    expect((await fetch(`${s.base}/api/test/mail`)).status).toBe(200);
    expect((await fetch(`${s.base}/api/auth/login`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: 'ada@example.com', password: 'tidewren-demo' }) })).status).toBe(400);
    await stop(s.child);
  });
});
