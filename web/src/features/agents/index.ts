// Public entry of the agents feature: what other features may use of it.
export { agentsQueryOptions, useAgents, useCanManageBots } from './api/agents-api';
export { canManageBots, canOpenBotDm } from './model/bot-rules';
