// Public entry of the bot-workspaces feature: what other features may use of it.
export { formatMicroUsdShort } from './model/workspace-rules';
