// Public entry of the notifications feature: what other features may use of it.
export { useReadNotificationsByConversation } from './use-notifications';
