import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { fail } from '../../lib/errors.js';
import { deleteAccount } from '../../services/account-deletion.js';
import { SESSION_COOKIE } from '../../services/principal.js';

// An account made through a sign-in provider has no password: it confirms its deletion by typing its e-mail
// address instead.
const DeleteAccountBody = Type.Object({ password: Type.Optional(Type.String()), confirmEmail: Type.Optional(Type.String()) });

/** Deleting the signed-in account. */
const account: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.post('/delete', { config: { auth: 'user' }, schema: { body: DeleteAccountBody } }, async (req, reply) => {
    const p = req.principal;
    if (p.user.password_hash) await app.passwordCheck.require(p.user, req.body.password ?? '', 'invalid_password');
    else if ((req.body.confirmEmail ?? '').trim().toLowerCase() !== p.user.email.toLowerCase()) fail(403, 'invalid_confirmation');
    deleteAccount(app, p.user.id);
    reply.clearCookie(SESSION_COOKIE, { path: '/' });
    return reply.status(204).send();
  });
};

export default account;
