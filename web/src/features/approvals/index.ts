// Public entry of the approvals feature: what the app uses of it.
export { approvalsQueryOptions, useApprovals } from './api/approvals-api';
export { ApprovalsPage } from './components/approvals-page';
export { NeedsYouScreen } from './components/needs-you-screen';
export { SECRET_SCOPE_PATTERN } from './model/decisions';
