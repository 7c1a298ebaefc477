// The sentence a failed billing action shows, by the error code of its answer.
import { ApiError } from '../../../shared/api/api-client';

const KNOWN: Record<string, string> = {
  forbidden: 'billing.err.forbidden',
  payment_unavailable: 'billing.err.payment_unavailable',
  checkout_pending: 'billing.err.checkout_pending',
  already_subscribed: 'billing.err.checkout_pending',
  checkout_uncertain: 'billing.err.checkout_uncertain',
  too_many_keys: 'billing.err.too_many_keys',
};

/** The key of the sentence in the billing table ("billing.err.default" for anything unknown). */
export function billingActionError(error: unknown): string {
  const code = error instanceof ApiError && typeof error.body.error === 'string' ? error.body.error : error instanceof Error ? error.message : '';
  return Object.prototype.hasOwnProperty.call(KNOWN, code) ? KNOWN[code]! : 'billing.err.default';
}
