// Public entry of the members feature: what other features may use of it.
export { useBlockedMemberIds, useBlocksAvailable, useCanModerate, useToggleBlock } from './blocks';
export { presenceStore, TYPING_TTL_MS, usePresenceStore } from './presence-store';
export { type ReportTarget } from './api/moderation-api';
export { ReportDialog } from './report-dialog';
