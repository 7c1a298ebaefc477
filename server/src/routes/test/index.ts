import type { FastifyPluginAsync } from 'fastify';
import type { AnyRealtimeEvent as RealtimeEvent } from '@tidewren/protocol/src/events.js';
import { invalid } from '../../lib/errors.js';
import { bodyOf } from '../../lib/validate.js';
import type { Audience } from '../../realtime/hub.js';
import { noContent } from '../helpers.js';

/**
 * Test-only controls, registered only when the server starts in test mode:
 * added delay, injected failures, switches for moderation, previews,
 * translation and registration, a realtime push, and read-backs of the mail
 * outbox and the telemetry received.
 */
const testControls: FastifyPluginAsync = async (app) => {
  const c = app.controls;

  app.post('/controls', async (req, reply) => {
    const b = bodyOf(req.body);
    if (typeof b.delayMs === 'number' && b.delayMs >= 0 && b.delayMs <= 60_000) c.delayMs = b.delayMs;
    if (typeof b.moderation === 'boolean') c.moderation = b.moderation;
    if (typeof b.linkPreviews === 'boolean') c.linkPreviews = b.linkPreviews;
    if (typeof b.registrationOpen === 'boolean') c.registrationOpen = b.registrationOpen;
    if (b.translation === 'ok' || b.translation === 'busy' || b.translation === 'credit' || b.translation === 'unavailable') c.translation = b.translation;
    if (b.authConfig === null || (typeof b.authConfig === 'object' && !Array.isArray(b.authConfig))) c.authConfig = b.authConfig as Record<string, unknown> | null;
    if (b.realtimeFormat === 'mixed' || b.realtimeFormat === 'json' || b.realtimeFormat === 'generic') app.hub.format = b.realtimeFormat;
    return noContent(reply);
  });

  app.post('/fail', async (req, reply) => {
    const b = bodyOf(req.body);
    if (typeof b.path !== 'string' || !b.path.startsWith('/')) return invalid('path');
    const status = typeof b.status === 'number' && b.status >= 400 && b.status <= 599 ? b.status : 500;
    c.failures.push({
      method: typeof b.method === 'string' ? b.method.toUpperCase() : null,
      path: b.path,
      status,
      code: typeof b.code === 'string' ? b.code : 'server_error',
      times: typeof b.times === 'number' && b.times > 0 ? b.times : 1,
    });
    return noContent(reply);
  });

  app.post('/reset', async (_req, reply) => {
    Object.assign(c, { delayMs: 0, failures: [], moderation: true, linkPreviews: true, translation: 'ok', registrationOpen: true, authConfig: {} });
    return noContent(reply);
  });

  app.post('/publish', async (req, reply) => {
    const b = bodyOf(req.body);
    const event = b.event as RealtimeEvent | undefined;
    if (!event || typeof event !== 'object' || typeof event.type !== 'string') return invalid('event');
    const audience = (b.audience ?? {}) as Audience;
    const cursor = app.hub.publish(event, audience, { ephemeral: b.ephemeral === true });
    return { cursor };
  });

  app.post('/realtime/drop', async (_req, reply) => {
    app.hub.dropAll(1012);
    return noContent(reply);
  });

  app.get('/mail', async () => ({ mail: app.db.prepare('SELECT to_email AS "to", subject, body, link FROM outbox_mail ORDER BY id').all() }));

  app.get('/telemetry', async () => ({
    reports: (app.db.prepare('SELECT kind, body_json FROM telemetry ORDER BY id').all() as { kind: string; body_json: string }[]).map((r) => ({
      kind: r.kind,
      body: JSON.parse(r.body_json) as unknown,
    })),
  }));

  app.post('/device/approve', async (req, reply) => {
    const b = bodyOf(req.body);
    const flow = app.loginFlows.byUserCode(String(b.userCode ?? ''));
    const user = app.db.prepare('SELECT id FROM users WHERE email = ?').pluck().get(String(b.email ?? '')) as string | undefined;
    if (!flow || !user) return reply.status(404).send({ error: 'not_found' });
    if (b.deny === true) {
      flow.status = 'denied';
      return { proof: null };
    }
    return { proof: app.loginFlows.approveDevice(flow, user) };
  });
};

export default testControls;
