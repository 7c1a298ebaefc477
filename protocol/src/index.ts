export * from './api.js';
export * from './events.js';
export * from './agents.js';
export * from './approvals.js';
export * from './account.js';
export * from './tasks.js';
export * from './billing.js';
export * from './admin.js';
