// Public entry of the layout feature: what other features may use of it.
export { createWorkspace, switchWorkspace } from './api/workspaces-api';
export { refreshRecordFirst } from './workspace-rail';
