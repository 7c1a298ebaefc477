import type { FastifyPluginAsync } from 'fastify';
import type { NeedsYouAnswer } from '@tidewren/protocol/src/approvals.js';
import { needsYou } from '../../services/needs-you.js';

/** The viewer's inbox of everything that waits for a person. */
const needsYouRoutes: FastifyPluginAsync = async (app) => {
  app.get('', { config: { auth: 'member' } }, async (req): Promise<NeedsYouAnswer> => ({ items: needsYou(app, req.member) }));
};

export default needsYouRoutes;
