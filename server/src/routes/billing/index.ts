import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { TOPUP_PACKS, type BillingStatus, type BillingUrl, type PaymentPage } from '@tidewren/protocol/src/billing.js';
import { fail } from '../../lib/errors.js';
import { publicOrigin } from '../../lib/origin.js';
import { Id, Nullable, type Assert, type Exactly } from '../../lib/schema.js';
import {
  billingStatus,
  loadAccount,
  paymentPage,
  parseHistoryCursor,
  portalSession,
  requireBillingAdmin,
  subscriptionCheckout,
  teamMember,
  topUpCheckout,
  watchAgentUsage,
} from '../../services/billing.js';

const TeamQuery = Type.Object({ teamId: Id });
const HistoryQuery = Type.Object({ teamId: Id, cursor: Type.Optional(Type.String({ maxLength: 200 })) });
const CheckoutBody = Type.Object({ teamId: Id, startNow: Type.Optional(Type.Boolean()) });
const PortalBody = Type.Object({ teamId: Id });
const TopUpBody = Type.Object({ teamId: Id, pack: Type.Union(TOPUP_PACKS.map((p) => Type.Literal(p))) });

const UrlSchema = Type.Object({ url: Type.String() });
type _url = Assert<Exactly<typeof UrlSchema, BillingUrl>>;

const PaymentSchema = Type.Object({
  id: Type.String(),
  kind: Type.Union([Type.Literal('subscription'), Type.Literal('topup')]),
  paidAt: Type.String(),
  amountMicro: Type.Integer(),
  receiptUrl: Type.String(),
});
const PaymentPageSchema = Type.Object({ items: Type.Array(PaymentSchema), nextCursor: Nullable(Type.String()) });
type _page = Assert<Exactly<typeof PaymentPageSchema, PaymentPage>>;

/**
 * A team's plan and credit: the status every member reads, and for the team's
 * admins the payment history and the checkout, portal and top-up pages (the
 * local payment pages under "/pay", site/pay). With billing off every
 * endpoint answers 404, which the page reads as "billing is not enabled".
 */
const billing: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const user = { auth: 'user' } as const;

  watchAgentUsage(app);

  app.addHook('preHandler', async () => {
    if (!app.settings.billingEnabled) fail(404, 'billing_disabled');
  });

  const payPage = (path: string): string => `${publicOrigin(app)}${path}`;

  app.get('/status', { config: user, schema: { querystring: TeamQuery } }, async (req): Promise<BillingStatus> => {
    const member = teamMember(app.db, req.principal.user, req.query.teamId);
    return billingStatus(app.db, loadAccount(app.db, member.workspace_id, app.clock()), member);
  });

  app.get('/history', { config: user, schema: { querystring: HistoryQuery, response: { 200: PaymentPageSchema } } }, async (req): Promise<PaymentPage> => {
    const member = teamMember(app.db, req.principal.user, req.query.teamId);
    requireBillingAdmin(member);
    const cursor = req.query.cursor ? parseHistoryCursor(req.query.cursor) : null;
    if (req.query.cursor && !cursor) fail(400, 'validation', { detail: 'cursor' });
    loadAccount(app.db, member.workspace_id, app.clock());
    return paymentPage(app.db, member.workspace_id, cursor, app.settings.receiptHost);
  });

  app.post('/checkout', { config: user, schema: { body: CheckoutBody, response: { 200: UrlSchema } } }, async (req): Promise<BillingUrl> => {
    const member = teamMember(app.db, req.principal.user, req.body.teamId);
    requireBillingAdmin(member);
    const now = app.clock();
    const checkout = app.db.transaction(() =>
      subscriptionCheckout(app.db, loadAccount(app.db, member.workspace_id, now), req.principal.user.id, req.body.startNow === true, now),
    )();
    return { url: payPage(`/pay/checkout/${checkout.id}`) };
  });

  app.post('/portal', { config: user, schema: { body: PortalBody, response: { 200: UrlSchema } } }, async (req): Promise<BillingUrl> => {
    const member = teamMember(app.db, req.principal.user, req.body.teamId);
    requireBillingAdmin(member);
    const now = app.clock();
    const session = portalSession(app.db, loadAccount(app.db, member.workspace_id, now), req.principal.user.id, now);
    return { url: payPage(`/pay/portal/${session.id}`) };
  });

  app.post(
    '/topup',
    { config: { ...user, invalidCodes: { pack: 'invalid_pack' } }, schema: { body: TopUpBody, response: { 200: UrlSchema } } },
    async (req): Promise<BillingUrl> => {
      const member = teamMember(app.db, req.principal.user, req.body.teamId);
      requireBillingAdmin(member);
      const now = app.clock();
      const checkout = topUpCheckout(app.db, loadAccount(app.db, member.workspace_id, now), req.principal.user.id, req.body.pack, now);
      return { url: payPage(`/pay/checkout/${checkout.id}`) };
    },
  );
};

export default billing;
