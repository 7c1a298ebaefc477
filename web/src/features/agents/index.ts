// Public entry of the agents feature: what other features (and the app) use of it.
export { agentsQueryOptions, linkedBotsQueryOptions, useAgents, useCanManageBots, useLinkedBotOf, useLinkedBots } from './api/agents-api';
export { AgentPage } from './components/agent-page';
export { BotsPage } from './components/bots-page';
export { ProfileBot, ProfileListen } from './components/profile-blocks';
export { canOpenBotDm } from './model/bot-rules';
export { RUN_TRIGGER_WORDS, wordOf } from './model/agent-words';
