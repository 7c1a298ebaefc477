// What the shell benches share to run the shell and the browsers beside it: each in a session of its own
// (setsid) with a fresh profile, ended with every process of its session; Ada's sign-in, by a token the
// shell finds in the keyring or by a browser's session cookie.
import { spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DEMO_PASSWORD } from '../../web/e2e/harness.js';

export const SESSION_COOKIE = 'tw_session';

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The shell's keyring item for its session token: schema, service and account.
const keyringAttributes = (server: string) => [
  'xdg:schema',
  'app.tidewren.desktop.Secret',
  'service',
  'app.tidewren.desktop',
  'account',
  `session@${server}`,
];


export function fail(message: string): never {
  throw new Error(message);
}

/** The pids whose session is `sid` (the browser's leader, started with setsid), zombies left out. */
export function sessionPids(sid: number): number[] {
  const out: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // Fields after the command name (which may hold spaces and parentheses): state ppid pgrp session ...
      const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (rest[0] !== 'Z' && Number(rest[3]) === sid) out.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}


export async function killSession(child: ChildProcess): Promise<void> {
  const sid = child.pid!;
  for (let i = 0; i < 100; i++) {
    const pids = sessionPids(sid);
    if (pids.length === 0) return;
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // gone meanwhile
      }
    }
    await sleep(100);
  }
  fail(`the processes of session ${sid} did not end`);
}

/** Runs a command to its end; answers its standard output, failing on a non-zero status. */
function run(cmd: string, args: string[], input?: string): string {
  const r = spawnSync(cmd, args, { input, encoding: 'utf8' });
  if (r.status !== 0) fail(`${cmd} ${args.join(' ')}: ${r.stderr || r.status}`);
  return r.stdout;
}


/** Signs Ada in; `token` answers the session token, `cookie` the value of the session cookie set. */
export async function signIn(origin: string, session: 'token' | 'cookie'): Promise<string> {
  const res = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'ada@example.com', password: DEMO_PASSWORD, session }),
  });
  if (!res.ok) fail(`sign-in: ${res.status}`);
  if (session === 'token') return ((await res.json()) as { sessionToken: string }).sessionToken;
  const cookie = res.headers.getSetCookie().find((c) => c.startsWith(`${SESSION_COOKIE}=`)) ?? fail('no session cookie');
  return cookie.slice(SESSION_COOKIE.length + 1).split(';')[0]!;
}

/** A fresh profile: home and XDG directories of its own (the runtime directory, with the keyring, stays). */
export function profile(dir: string): NodeJS.ProcessEnv {
  for (const sub of ['home', 'data', 'config', 'cache', 'crash']) mkdirSync(join(dir, sub), { recursive: true });
  return {
    ...process.env,
    HOME: join(dir, 'home'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    LARKSPIN_CRASH_DIR: join(dir, 'crash'),
  };
}


/** Puts Ada's session token where the shell started against `origin` looks for it, and checks it is there. */
export function keepShellToken(origin: string, token: string): void {
  run('secret-tool', ['store', `--label=Tidewren sign-in (session@${origin})`, ...keyringAttributes(origin)], token);
  if (run('secret-tool', ['lookup', ...keyringAttributes(origin)]) !== token) fail('the keyring does not hold the token');
}
