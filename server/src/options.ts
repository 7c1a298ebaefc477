import type { Clock } from './lib/time.js';
import type { WireFormat } from './realtime/hub.js';

export interface AppOptions {
  /** SQLite file, or ":memory:". */
  dbPath: string;
  /** Fill an empty database with the demo workspace. */
  seed?: 'demo' | 'none';
  clock?: Clock;
  /** Origins allowed to call with credentials, besides the server's own. */
  allowedOrigins?: string[];
  /**
   * The origin people reach this server at ("https://chat.example"), from which every mailed or returned link
   * is built; by default "http://127.0.0.1:<port>" of the address it listens on. Its host is answered too.
   */
  publicOrigin?: string | null;
  /** Host names answered besides the loopback names ("chat.example", or "chat.example:8443" for one port only). */
  allowedHosts?: string[];
  /** Built page to serve at "/", when present. */
  webDist?: string | null;
  /** Enables the test-only controls under "/api/test". Never set in a normal start. */
  testMode?: boolean;
  /** Realtime epoch; by default a counter kept in the database, raised at every start. */
  epoch?: number;
  realtimeFormat?: WireFormat;
  pingIntervalMs?: number;
  eventLogSize?: number;
  /** Bytes a realtime reader may leave unread before it is closed (1013), to resume from its cursor. */
  realtimeMaxBacklogBytes?: number;
  ticketLifetimeMs?: number;
  fileTokenLifetimeSec?: number;
  uploadMaxBytes?: number;
  /** Addresses (or accounts) each password-failure limiter keeps in mind at most. */
  failureMemory?: number;
  workspaceQuotaBytes?: number;
  /** Delay before the scripted agents answer; negative turns them off. */
  agentDelayMs?: number;
  /** Password of the demo accounts. */
  demoPassword?: string;
  logger?: boolean;
  /** Where the log lines go when `logger` is on; standard output by default. */
  logStream?: { write(line: string): void } | null;
  /** Team billing; off makes the billing endpoints answer 404. */
  billingEnabled?: boolean;
  /** Host of the https receipt addresses in the payment history (no port). */
  receiptHost?: string;
  /** Bot workspaces under "/me/vellicor/"; off answers 404 `workspace_disabled`. */
  botWorkspacesEnabled?: boolean;
}

export interface ResolvedOptions extends Required<Omit<AppOptions, 'clock' | 'webDist' | 'epoch' | 'publicOrigin'>> {
  clock: Clock;
  publicOrigin: string | null;
  webDist: string | null;
  epoch: number | null;
}

/** The shell's page origin: its custom scheme with the host "localhost". */
export const SHELL_ORIGIN = 'larkspin://localhost';

export const DEFAULT_DEMO_PASSWORD = 'tidewren-demo';

/** Receipts are served at "/pay/receipt/{id}" of this server; the host is where it is reached over https. */
export const DEFAULT_RECEIPT_HOST = 'receipts.tidewren.example';

export function resolveOptions(o: AppOptions): ResolvedOptions {
  return {
    dbPath: o.dbPath,
    seed: o.seed ?? 'none',
    clock: o.clock ?? Date.now,
    allowedOrigins: o.allowedOrigins ?? [SHELL_ORIGIN],
    publicOrigin: o.publicOrigin ? originOf(o.publicOrigin) : null,
    allowedHosts: (o.allowedHosts ?? []).map((h) => h.trim().toLowerCase()).filter(Boolean),
    webDist: o.webDist ?? null,
    testMode: o.testMode ?? false,
    epoch: o.epoch ?? null,
    realtimeFormat: o.realtimeFormat ?? 'mixed',
    pingIntervalMs: o.pingIntervalMs ?? 20_000,
    eventLogSize: o.eventLogSize ?? 10_000,
    realtimeMaxBacklogBytes: o.realtimeMaxBacklogBytes ?? 16 * 1024 * 1024,
    ticketLifetimeMs: o.ticketLifetimeMs ?? 60_000,
    fileTokenLifetimeSec: o.fileTokenLifetimeSec ?? 300,
    uploadMaxBytes: o.uploadMaxBytes ?? 25 * 1024 * 1024,
    failureMemory: o.failureMemory ?? 10_000,
    workspaceQuotaBytes: o.workspaceQuotaBytes ?? 1024 * 1024 * 1024,
    agentDelayMs: o.agentDelayMs ?? 1200,
    demoPassword: o.demoPassword ?? DEFAULT_DEMO_PASSWORD,
    logger: o.logger ?? false,
    logStream: o.logStream ?? null,
    billingEnabled: o.billingEnabled ?? true,
    receiptHost: o.receiptHost ?? DEFAULT_RECEIPT_HOST,
    botWorkspacesEnabled: o.botWorkspacesEnabled ?? true,
  };
}

/** A configured origin as a browser writes it (scheme, host and port only); anything else is refused at start. */
function originOf(text: string): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`public origin is no address: ${text}`);
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.username || url.password || url.pathname !== '/' || url.search || url.hash) {
    throw new Error(`public origin must be an http or https origin without a path: ${text}`);
  }
  return url.origin;
}
