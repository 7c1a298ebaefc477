// Public entry of the shell-updates feature: what other features may use of it.
export { LoginUpdateFooter } from './login-update-footer';
