// Public entry of the auth feature: what other features may use of it.
export { requestPasswordReset, resetPassword, signup } from './account-calls';
export { onSignOut, signOut } from './sign-out';
