import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { fail } from '../../lib/errors.js';
import { avatarImage } from '../../services/profile.js';

const AvatarParams = Type.Object({ key: Type.String() });

/** People's photos. A photo's address is its random key, so an image element can load it without a session. */
const avatars: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('/:key', { config: { auth: 'none' }, schema: { params: AvatarParams } }, async (req, reply) => {
    const key = req.params.key;
    if (!/^[A-Za-z0-9_-]{16,64}$/.test(key)) return fail(404, 'not_found');
    const row = avatarImage(app, key);
    if (!row) return fail(404, 'not_found');
    return reply
      .header('content-type', row.content_type)
      .header('cache-control', 'private, max-age=31536000, immutable')
      .header('x-content-type-options', 'nosniff')
      .header('content-security-policy', "default-src 'none'")
      .send(row.data);
  });
};

export default avatars;
