import type { FastifyPluginAsync } from 'fastify';
import type { BotSourcesAnswer } from '@tidewren/protocol/src/agents.js';
import { botSources } from '../../../services/bots.js';
import botWorkspaces from './bot-workspaces.js';

/**
 * The signed-in person's side of the bot platform, under "/me/vellicor": the computers their bots come from
 * (a local stand-in), and their bot workspaces with wallet and prices.
 */
const vellicor: FastifyPluginAsync = async (app) => {
  app.get('/bot-sources', { config: { auth: 'member' } }, async (req): Promise<BotSourcesAnswer> => ({ items: botSources(app, req.member) }));

  // Its own scope, so that the workspaces' switch and guest check stay on their routes.
  await app.register(botWorkspaces);
};

export default vellicor;
