import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { hashPassword } from '../../lib/ids.js';
import { text } from '../../lib/validate.js';
import { replacePassword, sendMail } from '../../services/accounts.js';

// An account made through a sign-in provider has no password yet: it sets its first one without a current one.
const PasswordChangeBody = Type.Object({ currentPassword: Type.Optional(Type.String()), newPassword: Type.String() });

/** The signed-in account's password change. */
const password: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.post('/change-password', { config: { auth: 'user' }, schema: { body: PasswordChangeBody } }, async (req, reply) => {
    const p = req.principal;
    const next = text(req.body.newPassword, 'newPassword', { min: 8, max: 200, trim: false });
    if (p.user.password_hash) await app.passwordCheck.require(p.user, req.body.currentPassword ?? '', 'wrong_password');
    // The session that changed the password stays; every other one ends.
    replacePassword(app, p.user.id, await hashPassword(next), p.sessionHash);
    sendMail(app, p.user.email, 'Your password was changed', 'The password of your Tidewren account was just changed. Other devices were signed out.', null);
    return reply.status(204).send();
  });
};

export default password;
