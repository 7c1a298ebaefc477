// Public entry of the account feature: what other features may use of it.
export { createInviteLink } from './api/invite-links-api';
