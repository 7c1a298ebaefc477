import type { FastifyPluginAsync, FastifyReply, FastifyRequest } from 'fastify';
import { Type } from 'typebox';
import { iso } from '../../lib/time.js';
import { esc, htmlPage, sameOrigin, type PageLook } from '../frame.js';
import { finishCheckout, loadAccount, loadCheckout, loadPayment, portalAction, portalSessionTeam, seatCount, SEAT_PRICE_MICRO, USD } from '../../services/billing.js';

const RETURN_PATH = '/settings/billing';
// The pages' addresses carry an id; their forms one button's action (ids and actions are checked in code).
const PageParams = Type.Object({ id: Type.String() });
const ActionForm = Type.Object({ action: Type.Optional(Type.String()) });
const getPage = { schema: { params: PageParams } };
const postForm = { schema: { params: PageParams, body: ActionForm } };
const ID = /^[A-Za-z0-9_-]{1,64}$/;

const dollars = (micro: number) => `$${(micro / USD).toFixed(2)}`;

const LOOK: PageLook = {
  style: `body{font:16px/1.5 system-ui,sans-serif;max-width:30rem;margin:3rem auto;padding:0 1rem;color:#1d2433}
button{font:inherit;padding:.5rem 1rem;margin:.5rem .5rem 0 0}dl{display:grid;grid-template-columns:auto 1fr;gap:.25rem 1rem}
dt{color:#5b6577}dd{margin:0}.note{color:#5b6577;font-size:.9rem}`,
  banner: '<p class="note">Tidewren payments (local stand-in)</p>\n',
};

const page = (reply: FastifyReply, title: string, body: string, status = 200): FastifyReply => htmlPage(reply, LOOK, title, body, status);

function formField(req: FastifyRequest, name: string): string {
  const v = (req.body as Record<string, unknown> | undefined)?.[name];
  return typeof v === 'string' ? v : '';
}

function idOf(req: FastifyRequest): string | null {
  const id = (req.params as { id?: string }).id ?? '';
  return ID.test(id) ? id : null;
}

const back = `<p><a href="${RETURN_PATH}">Back to billing</a></p>`;

/**
 * The stand-in payment provider's pages: checkout ("Pay" applies the
 * subscription or the credit and returns to the billing page with
 * `?checkout=success`, "Cancel" with `?checkout=cancel`), the billing portal
 * and receipts. Nothing here reaches outside the machine.
 */
const payPages: FastifyPluginAsync = async (app) => {
  const gone = (reply: FastifyReply) => page(reply, 'Checkout not found', `<p>This payment page is unknown or has expired.</p>${back}`, 404);

  app.get('/checkout/:id', getPage, async (req, reply) => {
    const id = idOf(req);
    const c = id ? loadCheckout(app.db, id) : undefined;
    if (!c || c.kind === 'portal' || !app.settings.billingEnabled) return gone(reply);
    const now = app.clock();
    if (c.status === 'paid') return page(reply, 'Already paid', `<p>This checkout is paid.</p>${back}`);
    if (c.status === 'canceled' || c.expires_at <= now) return page(reply, 'Checkout closed', `<p>This checkout was cancelled or has expired. Start again from the billing page.</p>${back}`);
    const team = app.db.prepare('SELECT name FROM workspaces WHERE id = ?').pluck().get(c.workspace_id) as string;
    let what: string;
    if (c.kind === 'topup') {
      what = `<dt>Item</dt><dd>AI-employee credit</dd><dt>Amount</dt><dd>${dollars(c.amount_micro)}</dd>`;
    } else {
      const seats = seatCount(app.db, c.workspace_id);
      const a = loadAccount(app.db, c.workspace_id, now);
      const due = a.state === 'trialing' && !c.start_now ? `$0.00 today, then ${dollars(seats * SEAT_PRICE_MICRO)} on ${iso(a.trial_ends_at).slice(0, 10)}` : dollars(seats * SEAT_PRICE_MICRO);
      what = `<dt>Plan</dt><dd>Tidewren Team, ${seats} ${seats === 1 ? 'person' : 'people'} × ${dollars(SEAT_PRICE_MICRO)} / month</dd><dt>Due</dt><dd>${esc(due)}</dd>`;
    }
    return page(
      reply,
      'Checkout',
      `<dl><dt>Team</dt><dd>${esc(team)}</dd>${what}<dt>Card</dt><dd>Test card ending 4242</dd></dl>
<form method="post" action="/pay/checkout/${esc(c.id)}"><button name="action" value="pay">Pay</button><button name="action" value="cancel">Cancel</button></form>`,
    );
  });

  app.post('/checkout/:id', postForm, async (req, reply) => {
    if (!sameOrigin(req)) return page(reply, 'Not allowed', '<p>This form must be sent from its own page.</p>', 403);
    const id = idOf(req);
    const action = formField(req, 'action') === 'pay' ? 'pay' : 'cancel';
    const outcome = id && app.settings.billingEnabled ? finishCheckout(app, id, action) : null;
    if (outcome === null) return gone(reply);
    if (outcome === 'expired') return page(reply, 'Checkout closed', `<p>This checkout has expired. Start again from the billing page.</p>${back}`, 410);
    return reply.redirect(`${RETURN_PATH}?checkout=${outcome === 'paid' ? 'success' : 'cancel'}`, 303);
  });

  app.get('/portal/:id', getPage, async (req, reply) => {
    const id = idOf(req);
    const now = app.clock();
    const teamId = id && app.settings.billingEnabled ? portalSessionTeam(app.db, id, now) : null;
    if (!id || !teamId) return page(reply, 'Billing portal', `<p>This portal link is unknown or has expired. Open it again from the billing page.</p>${back}`, 404);
    const a = loadAccount(app.db, teamId, now);
    const team = app.db.prepare('SELECT name FROM workspaces WHERE id = ?').pluck().get(teamId) as string;
    const seats = seatCount(app.db, teamId);
    const renews = a.period_ends_at !== null ? iso(a.period_ends_at).slice(0, 10) : '—';
    const button = (action: string, label: string) => `<button name="action" value="${action}">${label}</button>`;
    const actions =
      a.state === 'past_due'
        ? button('pay', `Pay ${dollars(seats * SEAT_PRICE_MICRO)} now`)
        : a.state === 'active'
          ? a.cancel_at_period_end
            ? button('resume', 'Keep my plan')
            : button('cancel', 'Cancel at the end of the period')
          : '';
    const status = a.state === 'past_due' ? 'Payment failed' : a.state === 'active' ? (a.cancel_at_period_end ? `Ends on ${renews}` : `Renews on ${renews}`) : 'Not subscribed';
    return page(
      reply,
      'Billing portal',
      `<dl><dt>Team</dt><dd>${esc(team)}</dd><dt>Plan</dt><dd>Tidewren Team, ${seats} ${seats === 1 ? 'person' : 'people'}</dd><dt>Status</dt><dd>${esc(status)}</dd><dt>Card</dt><dd>Test card ending 4242</dd></dl>
${actions ? `<form method="post" action="/pay/portal/${esc(id)}">${actions}</form>` : ''}${back}`,
    );
  });

  app.post('/portal/:id', postForm, async (req, reply) => {
    if (!sameOrigin(req)) return page(reply, 'Not allowed', '<p>This form must be sent from its own page.</p>', 403);
    const id = idOf(req);
    const action = formField(req, 'action');
    if (!id || (action !== 'cancel' && action !== 'resume' && action !== 'pay') || !app.settings.billingEnabled) return gone(reply);
    if (!portalAction(app, id, action)) return page(reply, 'Billing portal', `<p>This portal link is unknown or has expired.</p>${back}`, 404);
    return reply.redirect(`/pay/portal/${id}`, 303);
  });

  app.get('/receipt/:id', getPage, async (req, reply) => {
    const id = idOf(req);
    const p = id ? loadPayment(app.db, id) : undefined;
    if (!p) return page(reply, 'Receipt not found', '<p>There is no receipt at this address.</p>', 404);
    return page(
      reply,
      'Receipt',
      `<dl><dt>Team</dt><dd>${esc(p.team_name)}</dd><dt>For</dt><dd>${p.kind === 'subscription' ? 'Team subscription' : 'Credit top-up'}</dd>
<dt>Paid</dt><dd>${esc(iso(p.paid_at))}</dd><dt>Amount</dt><dd>${dollars(p.amount_micro)} USD</dd><dt>Receipt</dt><dd>${esc(p.id)}</dd></dl>`,
    );
  });
};

export default payPages;
