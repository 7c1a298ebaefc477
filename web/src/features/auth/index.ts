// Public entry of the auth feature: what other features may use of it.
export { acceptInviteWithAccount, logOut, registerAccount, requestPasswordReset, resetPassword, signup } from './api/account-calls';
export { DeviceLogin } from './device-login';
export { inviteLoginPath } from './next-path';
export { onSignOut, signOut } from './sign-out';
