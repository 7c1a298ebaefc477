import fp from 'fastify-plugin';
import testControls from '../routes/test/index.js';

/**
 * Test mode, registered only when the app is built with `testMode`: added
 * delay and injected failures for the API (never for the controls
 * themselves), and the controls under "/api/test".
 */
export default fp(
  async (app) => {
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
  },
  { name: 'test-mode', dependencies: ['context'] },
);
