import type { FastifyPluginAsync } from 'fastify';
import invitations from './invitations.js';
import password from './password.js';
import signIn from './sign-in.js';

/** Everything under "/auth": sign-in and sessions, the signed-in account's password, and invitations. */
const auth: FastifyPluginAsync = async (app) => {
  await app.register(signIn);
  await app.register(password);
  await app.register(invitations);
};

export default auth;
