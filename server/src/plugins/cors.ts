import cors from '@fastify/cors';
import type { FastifyRequest } from 'fastify';
import fp from 'fastify-plugin';

/** The server's own origin as the request reached it (same-origin browser calls carry it too). */
export function ownOrigin(req: FastifyRequest): string | null {
  const host = req.headers.host;
  if (!host || !/^[A-Za-z0-9.:[\]-]{1,300}$/.test(host)) return null;
  return `${req.protocol}://${host}`;
}

export function originAllowed(req: FastifyRequest, allowed: readonly string[]): boolean {
  const origin = req.headers.origin;
  if (typeof origin !== 'string') return false;
  return allowed.includes(origin) || origin === ownOrigin(req);
}

/**
 * CORS with credentials for the shell's page origin and the server's own: the
 * exact Origin is echoed with Allow-Credentials on every answer (errors and
 * 401s included, the headers are set before the route runs), and preflights
 * are answered 204.
 */
export default fp(
  async (app) => {
    const seen = new Set<string>();
    await app.register(cors, {
      hook: 'onRequest',
      delegator: (req, cb) => {
        const ok = originAllowed(req, app.settings.allowedOrigins);
        const origin = req.headers.origin;
        if (typeof origin === 'string' && !seen.has(origin) && seen.size < 32) {
          seen.add(origin);
          app.log.info({ origin, allowed: ok }, 'first request from origin');
        }
        cb(null, {
          origin: ok,
          credentials: true,
          methods: ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'],
          allowedHeaders: ['authorization', 'content-type', 'accept'],
          maxAge: 600,
          optionsSuccessStatus: 204,
          strictPreflight: false,
        });
      },
    });
  },
  { name: 'cors', dependencies: ['context'] },
);
