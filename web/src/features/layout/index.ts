// Public entry of the layout feature: what other features may use of it.
export { refreshRecordFirst } from './workspace-rail';
