// Public entry of the billing feature: what other features may use of it.
export { CreditTopUpBlock } from './components/credit-top-up-block';
export { formatMicroUsd } from './model/money';
export { ReadOnlyTeamNotice, useTeamReadOnly } from './components/read-only-team';
