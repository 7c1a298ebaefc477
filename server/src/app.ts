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
import account from './routes/account/index.js';
import admin from './routes/admin/index.js';
import agents from './routes/agents/index.js';
import analytics from './routes/analytics/index.js';
import approvals from './routes/approvals/index.js';
import auth from './routes/auth/index.js';
import avatars from './routes/avatars/index.js';
import billing from './routes/billing/index.js';
import blocks from './routes/blocks/index.js';
import boardStages from './routes/board-stages/index.js';
import conversations from './routes/conversations/index.js';
import files from './routes/files/index.js';
import goals from './routes/goals/index.js';
import imageProxy from './routes/image-proxy/index.js';
import invite from './routes/invite/index.js';
import linkPreview from './routes/link-preview/index.js';
import me from './routes/me/index.js';
import members from './routes/members/index.js';
import messages from './routes/messages/index.js';
import needsYou from './routes/needs-you/index.js';
import notifications from './routes/notifications/index.js';
import org from './routes/org/index.js';
import reports from './routes/reports/index.js';
import search from './routes/search/index.js';
import tasks from './routes/tasks/index.js';
import telemetry from './routes/telemetry/index.js';
import uploads from './routes/uploads/index.js';
import vellicorBots from './routes/vellicor-bots/index.js';
import users from './routes/users/index.js';
import workspaces from './routes/workspaces/index.js';
import web from './site/index.js';
import activate from './site/activate/index.js';
import authProvider from './site/auth/provider/index.js';
import larkspin from './site/larkspin/index.js';
import mailbox from './site/mailbox/index.js';
import pay from './site/pay/index.js';
import verifyEmail from './site/verify-email/index.js';
import { startAgents } from './agent/scripted.js';
import { seedDemo } from './seed/demo.js';

export type { AppOptions } from './options.js';

/**
 * The substitute chat server. Registers, in order: ecosystem plugins, our own
 * plugins, the API's areas under "/api" (routes/), then what is answered at
 * the origin (site/); then writes the demo data and starts the scripted
 * agents. Nothing listens here; `main.ts` does.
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

  // The API: one plugin per area, each under the address its folder is named for.
  await app.register(
    async (api) => {
      await api.register(auth, { prefix: '/auth' });
      await api.register(me, { prefix: '/me' });
      await api.register(users, { prefix: '/users' });
      await api.register(avatars, { prefix: '/avatars' });
      await api.register(account, { prefix: '/account' });
      await api.register(workspaces, { prefix: '/workspaces' });
      await api.register(invite, { prefix: '/invite' });
      await api.register(conversations, { prefix: '/conversations' });
      await api.register(messages, { prefix: '/messages' });
      await api.register(members, { prefix: '/members' });
      await api.register(org, { prefix: '/org' });
      await api.register(uploads, { prefix: '/uploads' });
      await api.register(files, { prefix: '/files' });
      await api.register(search, { prefix: '/search' });
      await api.register(notifications, { prefix: '/notifications' });
      await api.register(blocks, { prefix: '/blocks' });
      await api.register(reports, { prefix: '/reports' });
      await api.register(linkPreview, { prefix: '/link-preview' });
      await api.register(imageProxy, { prefix: '/image-proxy' });
      await api.register(telemetry, { prefix: '/telemetry' });
      await api.register(billing, { prefix: '/billing' });
      await api.register(admin, { prefix: '/admin' });
      await api.register(boardStages, { prefix: '/board-stages' });
      await api.register(tasks, { prefix: '/tasks' });
      await api.register(goals, { prefix: '/goals' });
      await api.register(approvals, { prefix: '/approvals' });
      await api.register(needsYou, { prefix: '/needs-you' });
      await api.register(analytics, { prefix: '/analytics' });
      await api.register(agents, { prefix: '/agents' });
      await api.register(vellicorBots, { prefix: '/vellicor-bots' });
    },
    { prefix: '/api' },
  );
  // At the origin: the server's own pages, the shell's update manifests, and the built page at "/".
  await app.register(activate, { prefix: '/activate' });
  await app.register(authProvider, { prefix: '/auth/provider' });
  await app.register(verifyEmail, { prefix: '/verify-email' });
  await app.register(mailbox, { prefix: '/mailbox' });
  await app.register(pay, { prefix: '/pay' });
  await app.register(larkspin, { prefix: '/larkspin' });
  await app.register(web);

  if (options.seed === 'demo') await seedDemo(app);
  startAgents(app);
  return app;
}
