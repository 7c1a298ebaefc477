import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AdminAccess } from '@tidewren/protocol/src/api.js';
import type { Assert, Exactly } from '../../lib/schema.js';
import { isOperator } from '../../services/admin.js';
import operatorConsole from './console.js';

const AdminAccessSchema = Type.Object({ allowed: Type.Boolean() });
type _adminAccess = Assert<Exactly<typeof AdminAccessSchema, AdminAccess>>;

/**
 * Everything under "/admin": whether the signed-in user may open the operator console (every signed-in user may
 * ask), and the console's figures, which only operators see.
 */
const admin: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('/access', { config: { auth: 'user' }, schema: { response: { 200: AdminAccessSchema } } }, async (req): Promise<AdminAccess> => {
    return { allowed: isOperator(req.principal.user) };
  });

  // Its own scope, so that the operators-only check stays on the console's routes.
  await app.register(operatorConsole);
};

export default admin;
