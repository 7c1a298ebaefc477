import cors from '@fastify/cors';
import fp from 'fastify-plugin';
import { originAllowed } from '../lib/origin.js';
import { SESSION_COOKIE } from '../services/principal.js';

/**
 * CORS with credentials for the shell's page origin and the server's own: the
 * exact Origin is echoed with Allow-Credentials on every answer (errors and
 * 401s included, the headers are set before the route runs), and preflights
 * are answered 204.
 *
 * Also the origin guard: a request that rides a session cookie must come from
 * an allowed page origin when it changes something (the cookie is SameSite=Lax
 * already). It runs after the body is read and before the session is checked.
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

    app.addHook('preValidation', async (req, reply) => {
      if (req.method === 'GET' || req.method === 'HEAD' || req.method === 'OPTIONS') return;
      if (!req.url.startsWith('/api/') || req.headers.authorization || !req.cookies?.[SESSION_COOKIE]) return;
      if (req.headers.origin !== undefined && !originAllowed(req, app.settings.allowedOrigins)) {
        return reply.status(403).send({ error: 'forbidden_origin' });
      }
    });
  },
  { name: 'cors', dependencies: ['context'] },
);
