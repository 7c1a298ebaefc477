// Public entry of the files feature: what other features may use of it.
export { Attachments } from './attachments';
