// Public entry of the thread feature: what other features may use of it.
export { AgentActivity } from './agent-activity';
export { ThreadPane, type ThreadJump } from './thread-pane';
