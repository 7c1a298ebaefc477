import type { FastifyInstance, FastifyRequest } from 'fastify';

/** The server's own origin as the request reached it (same-origin browser calls carry it too); its Host was checked on arrival. */
export function ownOrigin(req: FastifyRequest): string | null {
  const host = req.headers.host;
  if (!host || !/^[A-Za-z0-9.:[\]-]{1,300}$/.test(host)) return null;
  return `${req.protocol}://${host}`;
}

/** Whether the request's Origin is one of the allowed page origins or the server's own. */
export function originAllowed(req: FastifyRequest, allowed: readonly string[]): boolean {
  const origin = req.headers.origin;
  if (typeof origin !== 'string') return false;
  return allowed.includes(origin) || origin === ownOrigin(req);
}

/** The port the server listens on; null while it does not listen (requests injected in tests). */
export function listeningPort(app: FastifyInstance): number | null {
  const address = app.server.listening ? app.server.address() : null;
  return typeof address === 'object' && address ? address.port : null;
}

/**
 * The origin every link the server mails or answers is built from: the configured one, else the loopback
 * address it listens on. Never the request's Host, which the sender chooses.
 */
export function publicOrigin(app: FastifyInstance): string {
  if (app.settings.publicOrigin) return app.settings.publicOrigin;
  const port = listeningPort(app);
  return port === null ? 'http://localhost' : `http://127.0.0.1:${port}`;
}

const LOOPBACK_NAMES = new Set(['localhost', '127.0.0.1', '[::1]']);

/** A Host header's name in lower case and its port (null when it names none). */
function splitHost(host: string): { name: string; port: number | null } | null {
  const m = /^(\[[0-9a-f:.]+\]|[a-z0-9.-]+)(?::(\d{1,5}))?$/.exec(host.trim().toLowerCase());
  if (!m) return null;
  return { name: m[1]!, port: m[2] === undefined ? null : Number(m[2]) };
}

/**
 * Whether a request's Host names this server: a loopback name with the port the request arrived at (a request
 * injected in a test arrives at none, and any port is taken), the host of the public origin, or a configured
 * name (on any port, unless the setting gives one). A page under another name, even one that resolves to this
 * machine, is not answered: it would otherwise count as the server's own origin.
 */
export function hostAllowed(app: FastifyInstance, host: string | undefined, arrivedAtPort: number | undefined): boolean {
  if (!host) return false;
  const given = splitHost(host);
  if (!given) return false;
  const exact = `${given.name}${given.port === null ? '' : `:${given.port}`}`;
  const configured = app.settings.allowedHosts;
  if (configured.includes(exact) || configured.includes(given.name)) return true;
  if (app.settings.publicOrigin) {
    const url = new URL(app.settings.publicOrigin);
    if (url.host === exact) return true;
  }
  if (!LOOPBACK_NAMES.has(given.name)) return false;
  return arrivedAtPort === undefined || (given.port ?? 80) === arrivedAtPort;
}
