import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AnyRealtimeEvent as RealtimeEvent } from '@tidewren/protocol/src/events.js';
import { invalid } from '../../lib/errors.js';
import { loadAccount } from '../../services/billing.js';
import type { Audience } from '../../realtime/hub.js';

// The controls take what they understand and leave the rest.
const Controls = Type.Record(Type.String(), Type.Unknown());
const Offer = Type.Object({
  // The release manifest offered to every platform, as the shell reads it (version, url, signature, ...),
  // or null to offer nothing again.
  manifest: Type.Union([Type.Record(Type.String(), Type.Unknown()), Type.Null()]),
});

/**
 * Test-only controls, registered only when the server starts in test mode:
 * added delay, injected failures, switches for moderation, previews,
 * translation and registration, a realtime push, the end of a team's trial,
 * the release the shell's update server offers, and read-backs of the mail
 * outbox and the telemetry received.
 */
const testControls: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const c = app.controls;
  const withBody = { config: { auth: 'none' }, schema: { body: Controls } } as const;
  const bare = { config: { auth: 'none' } } as const;

  app.post('/controls', withBody, async (req, reply) => {
    const b = req.body;
    if (typeof b.delayMs === 'number' && b.delayMs >= 0 && b.delayMs <= 60_000) c.delayMs = b.delayMs;
    if (typeof b.moderation === 'boolean') c.moderation = b.moderation;
    if (typeof b.linkPreviews === 'boolean') c.linkPreviews = b.linkPreviews;
    if (typeof b.registrationOpen === 'boolean') c.registrationOpen = b.registrationOpen;
    if (b.translation === 'ok' || b.translation === 'busy' || b.translation === 'credit' || b.translation === 'unavailable') c.translation = b.translation;
    if (b.authConfig === null || (typeof b.authConfig === 'object' && !Array.isArray(b.authConfig))) c.authConfig = b.authConfig as Record<string, unknown> | null;
    if (b.realtimeFormat === 'mixed' || b.realtimeFormat === 'json' || b.realtimeFormat === 'generic') app.hub.format = b.realtimeFormat;
    return reply.status(204).send();
  });

  app.post('/update-offer', { config: { auth: 'none' }, schema: { body: Offer } }, async (req, reply) => {
    c.updateOffer = req.body.manifest;
    return reply.status(204).send();
  });

  app.post('/fail', withBody, async (req, reply) => {
    const b = req.body;
    if (typeof b.path !== 'string' || !b.path.startsWith('/')) return invalid('path');
    const status = typeof b.status === 'number' && b.status >= 400 && b.status <= 599 ? b.status : 500;
    c.failures.push({
      method: typeof b.method === 'string' ? b.method.toUpperCase() : null,
      path: b.path,
      status,
      code: typeof b.code === 'string' ? b.code : 'server_error',
      times: typeof b.times === 'number' && b.times > 0 ? b.times : 1,
    });
    return reply.status(204).send();
  });

  app.post('/reset', bare, async (_req, reply) => {
    Object.assign(c, { delayMs: 0, failures: [], moderation: true, linkPreviews: true, translation: 'ok', registrationOpen: true, authConfig: {} });
    return reply.status(204).send();
  });

  app.post('/publish', withBody, async (req, reply) => {
    const b = req.body;
    const event = b.event as RealtimeEvent | undefined;
    if (!event || typeof event !== 'object' || typeof event.type !== 'string') return invalid('event');
    const audience = (b.audience ?? {}) as Audience;
    const cursor = app.hub.publish(event, audience, { ephemeral: b.ephemeral === true });
    return { cursor };
  });

  app.post('/realtime/drop', bare, async (_req, reply) => {
    app.hub.dropAll(1012);
    return reply.status(204).send();
  });

  app.post('/realtime/forget', bare, async (_req, reply) => {
    app.hub.forgetHistory();
    return reply.status(204).send();
  });

  // Ends the team's trial and grace period at once: the team is read-only until someone subscribes.
  app.post('/billing/expire', withBody, async (req, reply) => {
    const teamId = req.body.teamId;
    if (typeof teamId !== 'string') return invalid('teamId');
    loadAccount(app.db, teamId, app.clock());
    app.db.prepare("UPDATE billing_accounts SET state = 'expired', trial_ends_at = ?, period_ends_at = NULL WHERE workspace_id = ?").run(app.clock(), teamId);
    app.hub.publish({ type: 'billing.updated', teamId }, { workspaceId: teamId });
    return reply.status(204).send();
  });

  app.get('/mail', bare, async () => ({ mail: app.db.prepare('SELECT to_email AS "to", subject, body, link FROM outbox_mail ORDER BY id').all() }));

  app.get('/telemetry', bare, async () => ({
    reports: (app.db.prepare('SELECT kind, body_json FROM telemetry ORDER BY id').all() as { kind: string; body_json: string }[]).map((r) => ({
      kind: r.kind,
      body: JSON.parse(r.body_json) as unknown,
    })),
  }));

  app.post('/device/approve', withBody, async (req, reply) => {
    const b = req.body;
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
