import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { verifyEmail } from '../../services/accounts.js';
import { page } from '../sign-in.js';

const TokenQuery = Type.Object({ token: Type.Optional(Type.String()) });

/** The page an e-mail verification link opens. */
const verifyEmailPage: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('', { schema: { querystring: TokenQuery } }, async (req, reply) => {
    const token = req.query.token ?? '';
    if (!verifyEmail(app, token)) return page(reply, 'Verification failed', '<p class="err">This link is invalid or was used already.</p>', 400);
    return page(reply, 'E-mail verified', '<p>Your e-mail address is verified. <a href="/">Continue</a></p>');
  });
};

export default verifyEmailPage;
