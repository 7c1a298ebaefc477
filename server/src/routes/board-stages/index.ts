import type { FastifyPluginAsync } from 'fastify';
import type { BoardStageList } from '@tidewren/protocol/src/tasks.js';
import { boardStages } from '../../services/tasks.js';

/** The task board's columns: the workspace's own stages, else the standard five. */
const boardStagesRoutes: FastifyPluginAsync = async (app) => {
  app.get('', { config: { auth: 'member' } }, async (req): Promise<BoardStageList> => ({ stages: boardStages(app.db, req.member.workspaceId) }));
};

export default boardStagesRoutes;
