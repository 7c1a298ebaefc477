import type { FastifyPluginAsync } from 'fastify';
import { Type } from 'typebox';

const MAX_REPORT = 16 * 1024;

const Text = (max: number) => Type.Optional(Type.String({ maxLength: max }));
const Platform = { appVersion: Text(64), os: Text(200), shell: Type.Optional(Type.Boolean()) };
const CrashReport = Type.Object({
  errorType: Text(64),
  name: Text(200),
  message: Text(2000),
  stack: Text(16_000),
  url: Text(2000),
  ...Platform,
});
const UsageReport = Type.Object({
  consent: Type.Optional(Type.Boolean()),
  feature: Text(200),
  metadata: Type.Optional(Type.Record(Type.String(), Type.Unknown())),
  ...Platform,
});

/**
 * Crash and usage reports. They arrive as JSON text with the content type
 * "text/plain" (beacons, no credentials), which is parsed as JSON here; a
 * report that is no JSON or not of its schema is dropped. The answer is
 * always 204: a beacon reads none.
 */
const telemetry: FastifyPluginAsync = async (app) => {
  app.removeContentTypeParser('text/plain');
  app.addContentTypeParser('text/plain', { parseAs: 'string' }, (_req, body, done) => {
    try {
      done(null, JSON.parse(body as string));
    } catch {
      // Left as the text it is, which no report schema takes.
      done(null, body);
    }
  });

  for (const [kind, schema] of [['crash', CrashReport], ['feature', UsageReport]] as const) {
    app.post(`/${kind}`, { bodyLimit: MAX_REPORT, config: { auth: 'none' }, schema: { body: schema }, attachValidation: true }, async (req, reply) => {
      const body = req.body;
      if (!req.validationError && body && typeof body === 'object' && !Array.isArray(body)) {
        app.db.prepare('INSERT INTO telemetry (kind, body_json, created_at) VALUES (?, ?, ?)').run(kind, JSON.stringify(body), app.clock());
        // Only the newest reports are kept.
        app.db.prepare('DELETE FROM telemetry WHERE id <= (SELECT MAX(id) FROM telemetry) - 5000').run();
      }
      return reply.status(204).send();
    });
  }
};

export default telemetry;
