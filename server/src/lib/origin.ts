import type { FastifyRequest } from 'fastify';

/** The server's own origin as the request reached it (same-origin browser calls carry it too). */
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
