import cookie from '@fastify/cookie';
import multipart from '@fastify/multipart';
import Fastify, { type FastifyInstance } from 'fastify';
import { loggedPath } from './lib/log-redaction.js';
import { resolveOptions, type AppOptions } from './options.js';
import authentication from './plugins/auth.js';
import bodyParsers from './plugins/body-parsers.js';
import cleanup from './plugins/cleanup.js';
import context from './plugins/context.js';
import cors from './plugins/cors.js';
import db from './plugins/db.js';
import errors from './plugins/errors.js';
import fileTokens from './plugins/file-tokens.js';
import hostGuard from './plugins/host-guard.js';
import readOnlyTeam from './plugins/read-only-team.js';
import testMode from './plugins/test-mode.js';
import validation, { ajvOptions } from './plugins/validation.js';
import realtime from './realtime/plugin.js';
import admin from './routes/admin/index.js';
import billing from './routes/billing/index.js';
import payPages from './routes/billing/pages.js';
import botWorkspaces from './routes/bot-workspaces/index.js';
import agents from './routes/agents/index.js';
import analytics from './routes/analytics/index.js';
import approvals from './routes/approvals/index.js';
import auth from './routes/auth/index.js';
import bots from './routes/bots/index.js';
import conversations from './routes/conversations/index.js';
import files from './routes/files/index.js';
import goals from './routes/goals/index.js';
import invites from './routes/invites/index.js';
import me from './routes/me/index.js';
import members from './routes/members/index.js';
import messages from './routes/messages/index.js';
import moderation from './routes/moderation/index.js';
import needsYou from './routes/needs-you/index.js';
import notifications from './routes/notifications/index.js';
import org from './routes/org/index.js';
import pages from './routes/pages/index.js';
import previews from './routes/previews/index.js';
import search from './routes/search/index.js';
import tasks from './routes/tasks/index.js';
import telemetry from './routes/telemetry/index.js';
import updates from './routes/updates/index.js';
import web from './routes/web/index.js';
import workspaces from './routes/workspaces/index.js';
import { startAgents } from './agent/scripted.js';
import { seedDemo } from './seed/demo.js';

export type { AppOptions } from './options.js';

/**
 * The substitute chat server. Registers, in order: ecosystem plugins, our own
 * plugins, then the routes by area; then writes the demo data and starts the
 * scripted agents. Nothing listens here; `main.ts` does.
 */
export async function buildApp(input: AppOptions): Promise<FastifyInstance> {
  const options = resolveOptions(input);
  const app = Fastify({
    logger: options.logger
      ? {
          level: 'info',
          // Request logs carry the path only, with its secret segments redacted.
          serializers: { req: (req: { method: string; url: string }) => ({ method: req.method, path: loggedPath(req.url) }) },
          ...(options.logStream ? { stream: options.logStream } : {}),
        }
      : false,
    bodyLimit: 1024 * 1024,
    trustProxy: false,
    ajv: ajvOptions,
  });

  await app.register(cookie);
  await app.register(multipart, { limits: { files: 1, fileSize: options.uploadMaxBytes, fields: 5, parts: 6 } });

  await app.register(context, { options });
  await app.register(hostGuard);
  await app.register(db, { path: options.dbPath });
  await app.register(cleanup);
  await app.register(errors);
  await app.register(bodyParsers);
  await app.register(validation);
  await app.register(cors);
  await app.register(authentication);
  await app.register(readOnlyTeam);
  await app.register(fileTokens);
  await app.register(realtime);
  if (options.testMode) await app.register(testMode);

  await app.register(
    async (api) => {
      await api.register(auth, { prefix: '/auth' });
      await api.register(me);
      await api.register(workspaces);
      await api.register(invites);
      await api.register(conversations);
      await api.register(messages);
      await api.register(members);
      await api.register(org);
      await api.register(files);
      await api.register(search);
      await api.register(notifications);
      await api.register(moderation);
      await api.register(previews);
      await api.register(telemetry);
      await api.register(billing);
      await api.register(botWorkspaces);
      await api.register(admin);
      await api.register(tasks);
      await api.register(goals);
      await api.register(approvals);
      await api.register(needsYou);
      await api.register(analytics);
      await api.register(agents);
      await api.register(bots);
    },
    { prefix: '/api' },
  );
  await app.register(pages);
  await app.register(payPages);
  await app.register(updates);
  await app.register(web);

  if (options.seed === 'demo') await seedDemo(app);
  startAgents(app);
  return app;
}
