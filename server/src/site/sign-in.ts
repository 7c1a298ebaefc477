import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { verifyPassword } from '../lib/ids.js';
import { EMAIL_PATTERN } from '../lib/validate.js';
import { createUser, freeHandle } from '../services/accounts.js';
import type { UserRow } from '../services/principal.js';
import { esc, htmlPage, type PageLook } from './frame.js';

const LOOK: PageLook = {
  style: `body{font:16px/1.5 system-ui,sans-serif;max-width:30rem;margin:3rem auto;padding:0 1rem;color:#1d2433}
input{display:block;width:100%;padding:.5rem;margin:.25rem 0 1rem;font:inherit;box-sizing:border-box}
button{font:inherit;padding:.5rem 1rem;margin-right:.5rem}code{font-size:1.3rem;letter-spacing:.1em}
.err{color:#b42318}a.link{word-break:break-all}`,
};

/** A page of the sign-in pages (device approval, the stand-in provider, verification, the mailbox). */
export function page(reply: FastifyReply, title: string, body: string, status = 200): FastifyReply {
  return htmlPage(reply, LOOK, title, body, status);
}

/** A form's texts, each at most 500 characters (a longer one counts as absent). */
export function form(req: FastifyRequest): Record<string, string> {
  const b = req.body as Record<string, unknown> | undefined;
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(b ?? {})) if (typeof v === 'string' && v.length <= 500) out[k] = v;
  return out;
}

/**
 * The account the stand-in provider signs in. It vouches for the typed
 * address only where no one else holds it: a new address gets a new account,
 * an account the provider made before is the provider's own; an account with a
 * password of its own must also be confirmed with that password, so that the
 * stand-in is no way around it.
 */
export async function userForEmail(app: FastifyInstance, emailText: string, password: string | undefined): Promise<UserRow | null> {
  const email = emailText.trim().toLowerCase();
  if (!EMAIL_PATTERN.test(email)) return null;
  const found = app.db.prepare('SELECT * FROM users WHERE email = ?').get(email) as UserRow | undefined;
  if (found) {
    if (found.password_hash && !(await verifyPassword(password ?? '', found.password_hash))) return null;
    return found;
  }
  const name = email.split('@')[0]!;
  return createUser(app, { email, name, handle: freeHandle(app, name), password: null, verified: true });
}

export const OPTIONAL_PASSWORD =
  '<label>Password (only when this address already has a Tidewren password)<input name="password" type="password" autocomplete="current-password"></label>';

/** The link that hands an approved sign-in back to the app. */
export function signInLink(userCode: string, proof: string): string {
  return `tidewren://login/${userCode}/${proof}`;
}

export function finishedPage(reply: FastifyReply, link: string | null): FastifyReply {
  if (!link) return page(reply, 'Approved', '<p>The sign-in is approved. You can close this window and go back to the app.</p>');
  return page(
    reply,
    'Approved',
    `<p>The sign-in is approved. Go back to the app:</p><p><a class="link" href="${esc(link)}">Open Tidewren</a></p>`,
  );
}
