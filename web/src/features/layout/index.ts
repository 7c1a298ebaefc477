// Public entry of the layout feature: what other features may use of it.
export { paneStore, usePaneStore } from './pane-store';
export { refreshRecordFirst } from './workspace-rail';
