import { mkdirSync } from 'node:fs';
import { homedir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildApp } from './app.js';
import { DEFAULT_DEMO_PASSWORD, SHELL_ORIGIN } from './options.js';
import { DEMO_EMAIL } from './seed/demo.js';
import type { WireFormat } from './realtime/hub.js';

/** Reads the environment, builds the app and listens on 127.0.0.1. */
async function main(): Promise<void> {
  const env = process.env;
  const here = dirname(fileURLToPath(import.meta.url));
  const dataHome = env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith('/') ? env.XDG_DATA_HOME : join(homedir(), '.local', 'share');
  const dbPath = env.TIDEWREN_DB ?? join(dataHome, 'tidewren', 'demo.sqlite');
  if (dbPath !== ':memory:') mkdirSync(dirname(dbPath), { recursive: true });
  const port = Number(env.TIDEWREN_PORT ?? '8787');
  const list = (text: string | undefined) => (text ?? '').split(',').map((s) => s.trim()).filter(Boolean);
  const extraOrigins = list(env.TIDEWREN_ALLOWED_ORIGINS);
  const format = env.TIDEWREN_REALTIME_FORMAT as WireFormat | undefined;
  const app = await buildApp({
    dbPath,
    seed: env.TIDEWREN_SEED === 'none' ? 'none' : 'demo',
    allowedOrigins: [SHELL_ORIGIN, ...extraOrigins],
    // Where people reach this server when that is not its loopback address (behind a proxy, say).
    publicOrigin: env.TIDEWREN_PUBLIC_ORIGIN || null,
    allowedHosts: list(env.TIDEWREN_ALLOWED_HOSTS),
    webDist: env.TIDEWREN_WEB_DIST ?? resolve(here, '../../web/dist'),
    testMode: env.TIDEWREN_TEST_MODE === '1',
    realtimeFormat: format === 'json' || format === 'generic' ? format : 'mixed',
    demoPassword: env.TIDEWREN_DEMO_PASSWORD || DEFAULT_DEMO_PASSWORD,
    logger: env.TIDEWREN_LOG !== '0',
    billingEnabled: env.TIDEWREN_BILLING !== '0',
    botWorkspacesEnabled: env.TIDEWREN_BOT_WORKSPACES !== '0',
    ...(env.TIDEWREN_RECEIPT_HOST ? { receiptHost: env.TIDEWREN_RECEIPT_HOST } : {}),
  });
  const address = await app.listen({ host: '127.0.0.1', port: Number.isInteger(port) && port >= 0 && port < 65536 ? port : 8787 });
  const shown = address.replace('[::1]', '127.0.0.1');
  process.stdout.write(`tidewren server listening on ${shown}\n`);
  process.stdout.write(`demo sign-in: ${DEMO_EMAIL} / ${env.TIDEWREN_DEMO_PASSWORD || DEFAULT_DEMO_PASSWORD}\n`);
  if (app.settings.testMode) process.stdout.write('test mode: controls under /api/test\n');
  const stop = async () => {
    await app.close();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err: unknown) => {
  process.stderr.write(`tidewren server failed to start: ${err instanceof Error ? err.stack : String(err)}\n`);
  process.exit(1);
});
