import type { FastifyPluginAsync } from 'fastify';

const MAX_REPORT = 16 * 1024;

/**
 * Crash and usage reports. They arrive as JSON text with the content type
 * "text/plain" (beacons, no credentials); the body is parsed whatever its type
 * and the answer is always 204.
 */
const telemetry: FastifyPluginAsync = async (app) => {
  for (const kind of ['crash', 'feature'] as const) {
    app.post(`/telemetry/${kind}`, { bodyLimit: MAX_REPORT, config: { auth: 'none' } }, async (req, reply) => {
      let body: unknown = req.body;
      if (typeof body === 'string') {
        try {
          body = JSON.parse(body);
        } catch {
          body = null;
        }
      }
      if (body && typeof body === 'object' && !Array.isArray(body)) {
        app.db.prepare('INSERT INTO telemetry (kind, body_json, created_at) VALUES (?, ?, ?)').run(kind, JSON.stringify(body), app.clock());
        // Only the newest reports are kept.
        app.db.prepare('DELETE FROM telemetry WHERE id <= (SELECT MAX(id) FROM telemetry) - 5000').run();
      }
      return reply.status(204).send();
    });
  }
};

export default telemetry;
