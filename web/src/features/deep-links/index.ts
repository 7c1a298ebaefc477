// Public entry of the deep-links feature: what other features may use of it.
export { formatDeepLink, parseDeepLink } from './deep-link';
export { offerLoginProof, onLoginProof, waitForLoginProof } from './login-proof';
