import fp from 'fastify-plugin';
import { hostAllowed } from '../lib/origin.js';

/**
 * Answers only requests addressed to this server: a Host header of another name (a page whose name was made
 * to resolve to this machine) gets 421 `unknown_host` before anything else looks at the request, so that it
 * never counts as the server's own origin. The names answered are in `hostAllowed`.
 */
export default fp(
  async (app) => {
    app.addHook('onRequest', async (req, reply) => {
      if (!hostAllowed(app, req.headers.host, req.socket.localPort)) return reply.status(421).send({ error: 'unknown_host' });
    });
  },
  { name: 'host-guard', dependencies: ['context'] },
);
