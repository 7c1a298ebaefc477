import cookie from '@fastify/cookie';
import multipart from '@fastify/multipart';
import Fastify, { type FastifyInstance } from 'fastify';
import { resolveOptions, type AppOptions } from './options.js';
import context from './plugins/context.js';
import cors, { originAllowed } from './plugins/cors.js';
import db from './plugins/db.js';
import errors from './plugins/errors.js';
import fileTokens from './plugins/file-tokens.js';
import realtime from './realtime/plugin.js';
import auth from './routes/auth/index.js';
import conversations from './routes/conversations/index.js';
import files from './routes/files/index.js';
import me from './routes/me/index.js';
import messages from './routes/messages/index.js';
import moderation from './routes/moderation/index.js';
import notifications from './routes/notifications/index.js';
import pages from './routes/pages/index.js';
import previews from './routes/previews/index.js';
import search from './routes/search/index.js';
import telemetry from './routes/telemetry/index.js';
import testControls from './routes/test/index.js';
import web from './routes/web/index.js';
import { startAgents } from './agent/scripted.js';
import { seedDemo } from './seed/demo.js';
import { SESSION_COOKIE } from './services/principal.js';

export type { AppOptions } from './options.js';

/**
 * The substitute chat server. Registers, in order: ecosystem plugins, our own
 * plugins (database, context, CORS, errors, realtime), then the routes by area.
 * Nothing listens here; `main.ts` does.
 */
export async function buildApp(input: AppOptions): Promise<FastifyInstance> {
  const options = resolveOptions(input);
  const app = Fastify({
    logger: options.logger
      ? {
          level: 'info',
          // Tickets and file tokens travel in query strings: request logs carry the path only.
          serializers: { req: (req: { method: string; url: string }) => ({ method: req.method, path: req.url.split('?')[0] }) },
        }
      : false,
    bodyLimit: 1024 * 1024,
    trustProxy: false,
  });

  await app.register(cookie);
  await app.register(multipart, { limits: { files: 1, fileSize: options.uploadMaxBytes, fields: 5, parts: 6 } });
  // A JSON request without a body (POST "/auth/ws-ticket" from some clients) counts as no body.
  app.removeContentTypeParser('application/json');
  app.addContentTypeParser('application/json', { parseAs: 'string' }, (_req, body, done) => {
    const text = (body as string).trim();
    if (text === '') return done(null, undefined);
    try {
      done(null, JSON.parse(text));
    } catch {
      done(Object.assign(new Error('invalid JSON'), { statusCode: 400 }), undefined);
    }
  });
  app.addContentTypeParser('application/x-www-form-urlencoded', { parseAs: 'string', bodyLimit: 16 * 1024 }, (_req, body, done) => {
    done(null, Object.fromEntries(new URLSearchParams(body as string)));
  });

  await app.register(context, { options });
  await app.register(db, { path: options.dbPath });
  await app.register(errors);
  await app.register(cors);
  await app.register(fileTokens);
  await app.register(realtime);

  // A request that rides a session cookie must come from an allowed page
  // origin when it changes something (the cookie is SameSite=Lax already).
  app.addHook('preHandler', async (req, reply) => {
    if (req.method === 'GET' || req.method === 'HEAD' || req.method === 'OPTIONS') return;
    if (!req.url.startsWith('/api/') || req.headers.authorization || !req.cookies?.[SESSION_COOKIE]) return;
    if (req.headers.origin !== undefined && !originAllowed(req, options.allowedOrigins)) {
      return reply.status(403).send({ error: 'forbidden_origin' });
    }
  });

  if (options.testMode) {
    // Injected failures and added delay, for the API only and never for the controls themselves.
    app.addHook('onRequest', async (req, reply) => {
      const path = req.url.split('?')[0]!;
      if (!path.startsWith('/api/') || path.startsWith('/api/test/') || req.method === 'OPTIONS') return;
      const c = app.controls;
      if (c.delayMs > 0) await new Promise((r) => setTimeout(r, c.delayMs));
      const i = c.failures.findIndex((f) => path.startsWith(f.path) && (!f.method || f.method === req.method));
      if (i >= 0) {
        const f = c.failures[i]!;
        if (--f.times <= 0) c.failures.splice(i, 1);
        return reply.status(f.status).send({ error: f.code });
      }
    });
    await app.register(testControls, { prefix: '/api/test' });
  }

  await app.register(
    async (api) => {
      await api.register(auth, { prefix: '/auth' });
      await api.register(me);
      await api.register(conversations);
      await api.register(messages);
      await api.register(files);
      await api.register(search);
      await api.register(notifications);
      await api.register(moderation);
      await api.register(previews);
      await api.register(telemetry);
    },
    { prefix: '/api' },
  );
  await app.register(pages);
  await app.register(web);

  // Expired sessions and codes are of no use to anyone; drop them at each start.
  const now = options.clock();
  app.db.prepare('DELETE FROM sessions WHERE expires_at <= ?').run(now);
  app.db.prepare('DELETE FROM one_time_codes WHERE expires_at <= ? OR used_at IS NOT NULL').run(now);
  app.db.prepare('DELETE FROM invite_links WHERE expires_at <= ?').run(now);

  if (options.seed === 'demo') await seedDemo(app);
  startAgents(app);
  return app;
}
