// Public entry of the composer feature: what other features may use of it.
export { Composer } from './composer';
export { clearAllDrafts } from './drafts';
