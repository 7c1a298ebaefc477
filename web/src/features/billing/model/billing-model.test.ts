import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../../shared/api/api-client';
import { billingActionError } from './action-error';
import { billingState, offersPortal, offersSubscribe, type StatusLike } from './billing-state';
import { billingUrlAllowed, openBillingUrl, receiptLinkAllowed } from './links';
import { daysUntil, formatMicroUsd } from './money';
import { perSeatText, topUpText } from './texts';
import { loadLocale } from '../../../shared/i18n/load-locale';

const NOW = Date.parse('2025-05-10T12:00:00.000Z');
const DAY = 86_400_000;
const at = (ms: number) => new Date(NOW + ms).toISOString();

function status(state: string, extra: { trialEndsAt?: string | null; botsEnd?: string | null; included?: number; balance?: number; canChange?: boolean; canManage?: boolean } = {}): StatusLike {
  return {
    chat: { state, trialEndsAt: extra.trialEndsAt ?? null, canChange: extra.canChange, canManage: extra.canManage },
    credit: { includedMicro: extra.included ?? 0, balanceMicro: extra.balance ?? 0 },
    bots: { trialEndsAt: extra.botsEnd ?? null },
  } as StatusLike;
}

describe('formatMicroUsd', () => {
  it.each([
    [0, '$0.00'],
    [5_000_000, '$5.00'],
    [1_500, '$0.0015'],
    [1_234_567, '$1.234567'],
    [12_345_000_000, '$12345.00'],
    [-5, '$0.00'],
    [100_000, '$0.10'],
    [Number.NaN, '$0.00'],
    [Number.POSITIVE_INFINITY, '$0.00'],
  ])('%d reads %s', (micro, text) => {
    expect(formatMicroUsd(micro)).toBe(text);
  });
});

describe('daysUntil', () => {
  it.each([
    [at(DAY), 1],
    [at(DAY + 1), 2],
    [at(1), 1],
    [at(0), 0],
    [at(-3 * DAY), 0],
    ['not a date', null],
    [null, null],
  ])('%s is %s days away', (iso, days) => {
    expect(daysUntil(iso, NOW)).toBe(days);
  });
});

describe('billingState', () => {
  it.each([
    ['read-only first, even with a trial date', status('expired', { trialEndsAt: at(DAY) }), 'expired', 'bad'],
    ['trial ended', status('grace', { botsEnd: at(DAY) }), 'grace', 'bad'],
    ['failed payment', status('past_due'), 'pastDue', 'warn'],
    ['trial in 8 days: none', status('trialing', { trialEndsAt: at(8 * DAY) }), null, null],
    ['trial in exactly 7 days', status('trialing', { trialEndsAt: at(7 * DAY) }), 'trial', 'warn'],
    ['trial in 7 days and a minute: 8 days, none', status('trialing', { trialEndsAt: at(7 * DAY + 60_000) }), null, null],
    ['trial in 3 days', status('trialing', { trialEndsAt: at(3 * DAY) }), 'trial', 'warn'],
    ['trial in 2 days', status('trialing', { trialEndsAt: at(2 * DAY) }), 'trial', 'bad'],
    ['trial past its end', status('trialing', { trialEndsAt: at(-DAY) }), 'trial', 'bad'],
    ['trial without a date, bots trial ending, no credit', status('trialing', { botsEnd: at(DAY) }), 'bots', 'warn'],
    ['active, bots trial ends tomorrow, no credit', status('active', { botsEnd: at(DAY) }), 'bots', 'warn'],
    ['active, bots trial ends tomorrow, top-up credit', status('active', { botsEnd: at(DAY), balance: 1 }), null, null],
    ['active, bots trial ends tomorrow, included credit', status('active', { botsEnd: at(DAY), included: 1 }), null, null],
    ['active, bots trial in 3 days', status('active', { botsEnd: at(3 * DAY) }), null, null],
    ['a long trial with the bots trial ending', status('trialing', { trialEndsAt: at(10 * DAY), botsEnd: at(2 * DAY) }), 'bots', 'warn'],
    ['active', status('active'), null, null],
  ])('%s', (_name, s, kind, tone) => {
    const banner = billingState(s, NOW);
    expect(banner?.kind ?? null).toBe(kind);
    expect(banner?.tone ?? null).toBe(tone);
  });

  it('carries the days left of a trial', () => {
    expect(billingState(status('trialing', { trialEndsAt: at(3 * DAY) }), NOW)?.days).toBe(3);
  });
});

describe('actions offered', () => {
  it.each([
    ['trialing', undefined, undefined, true, false],
    ['grace', undefined, undefined, true, false],
    ['expired', undefined, undefined, true, false],
    ['active', undefined, undefined, false, true],
    ['past_due', undefined, undefined, false, true],
    ['active', undefined, false, false, false],
    ['trialing', undefined, true, true, true],
    ['trialing', false, true, false, false],
    ['active', false, undefined, false, false],
  ] as const)('%s canChange %s canManage %s: subscribe %s, portal %s', (state, change, manage, subscribe, portal) => {
    const s = status(state, { canChange: change, canManage: manage });
    expect(offersSubscribe(s)).toBe(subscribe);
    expect(offersPortal(s)).toBe(portal);
  });
});

describe('receipt links', () => {
  it.each([
    ['https://receipts.tidewren.example/pay/receipt/r1', true],
    ['https://RECEIPTS.tidewren.example/pay/receipt/r1', true],
    ['https://receipts.tidewren.example:8443/pay/receipt/r1', false],
    ['https://receipts.tidewren.example:443/pay/receipt/r1', true],
    ['https://user:pw@receipts.tidewren.example/pay/receipt/r1', false],
    ['https://user@receipts.tidewren.example/r1', false],
    ['http://receipts.tidewren.example/pay/receipt/r1', false],
    ['https://evil.example/pay/receipt/r1', false],
    ['https://receipts.tidewren.example.evil.example/r1', false],
    ['javascript:alert(1)', false],
    ['/pay/receipt/r1', false],
    ['', false],
  ])('%s: %s', (url, shown) => {
    expect(receiptLinkAllowed(url, 'receipts.tidewren.example')).toBe(shown);
  });
});

describe('billingActionError', () => {
  const failure = (code: string) => new ApiError(code, 400, { error: code });
  it.each([
    ['forbidden', 'billing.err.forbidden'],
    ['payment_unavailable', 'billing.err.payment_unavailable'],
    ['checkout_pending', 'billing.err.checkout_pending'],
    ['already_subscribed', 'billing.err.checkout_pending'],
    ['checkout_uncertain', 'billing.err.checkout_uncertain'],
    ['too_many_keys', 'billing.err.too_many_keys'],
    ['not_subscribed', 'billing.err.default'],
    ['toString', 'billing.err.default'],
  ])('%s', (code, key) => {
    expect(billingActionError(failure(code))).toBe(key);
  });

  it('reads an answer without a body as the default sentence', () => {
    expect(billingActionError(new ApiError('http_502', 502, {}))).toBe('billing.err.default');
    expect(billingActionError(new TypeError('Failed to fetch'))).toBe('billing.err.default');
  });
});

describe('payment addresses', () => {
  const origins = ['http://127.0.0.1:8787', null];
  it.each([
    ['https://pay.example.com/checkout/1', true],
    ['http://127.0.0.1:8787/pay/checkout/1', true],
    ['http://127.0.0.1:9999/pay/checkout/1', false],
    ['http://pay.example.com/checkout/1', false],
    ['javascript:alert(document.cookie)', false],
    ['JavaScript:alert(1)', false],
    ['data:text/html,hi', false],
    ['https://user:pw@pay.example.com/', false],
    ['/pay/checkout/1', false],
    [42, false],
  ])('%s is followed: %s', (url, ok) => {
    expect(billingUrlAllowed(url, origins)).toBe(ok);
  });

  it('opens outside when the host can, else goes there, and never follows a refused address', async () => {
    const navigate = vi.fn();
    expect(await openBillingUrl('https://pay.example.com/c', { openExternal: async () => true, navigate }, origins)).toBe(true);
    expect(navigate).not.toHaveBeenCalled();
    expect(await openBillingUrl('https://pay.example.com/c', { openExternal: async () => false, navigate }, origins)).toBe(true);
    expect(navigate).toHaveBeenCalledWith('https://pay.example.com/c');
    const outside = vi.fn(async () => true);
    expect(await openBillingUrl('javascript:alert(1)', { openExternal: outside, navigate }, origins)).toBe(false);
    expect(outside).not.toHaveBeenCalled();
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it('answers false where the page may not leave and the outside open failed', async () => {
    const failed = vi.fn(async () => false);
    expect(await openBillingUrl('https://pay.example.com/c', { openExternal: failed, navigate: null }, origins)).toBe(false);
    expect(failed).toHaveBeenCalledWith('https://pay.example.com/c');
    expect(await openBillingUrl('https://pay.example.com/c', { openExternal: async () => true, navigate: null }, origins)).toBe(true);
  });
});

describe('money inside a sentence', () => {
  // A top-up's amount is written with the language's own currency sign and its place, and the credit per person
  // is one sentence around its amount; in Arabic the amount, sign included, is one isolated run.
  it.each([
    ['en', 'Top up $10', 'Included credit is $5.00 per person each month.'],
    ['de', '10\u00a0$ aufladen', 'Das enthaltene Guthaben beträgt $5.00 pro Person und Monat.'],
    ['fr', 'Recharger 10\u00a0$US', 'Le crédit inclus est de $5.00 par personne et par mois.'],
    ['pl', 'Doładuj 10\u00a0USD', 'Środki w planie to $5.00 na osobę miesięcznie.'],
    ['ja', '$10 をチャージ', '付属クレジットは 1 人あたり毎月 $5.00 です。'],
    ['ar', 'شحن \u2068\u200f10\u00a0US$\u2069', 'الرصيد المضمّن هو \u2068$5.00\u2069 لكل شخص شهريًا.'],
  ] as const)('%s', async (lang, topUp, perSeat) => {
    await loadLocale(lang);
    expect(topUpText(lang, 10)).toBe(topUp);
    expect(perSeatText(lang, 5_000_000)).toBe(perSeat);
  });
});
