// Public entry of the inbox feature: what other features may use of it.
export { needsYouQueryOptions, useNeedsYou } from './api/needs-you-api';
export { decisionErrorText, NeedsYouPage, type InboxDecider } from './components/needs-you-page';
