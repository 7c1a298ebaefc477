import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import { proxiedImage } from '../../fixtures/previews.js';
import { fail, invalid } from '../../lib/errors.js';
import { outsideUrl } from '../../lib/outside-url.js';

// The address is judged in code (`outsideUrl`).
const UrlQuery = Type.Object({ url: Type.Optional(Type.String()) });

/** The image proxy, answered from the local fixture pictures. */
const imageProxy: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('', { config: { auth: 'member' }, schema: { querystring: UrlQuery } }, async (req, reply) => {
    const u = outsideUrl(req.query.url, ['https:']);
    if (!u) return invalid('url');
    const img = proxiedImage(u.href);
    if (!img) return fail(404, 'not_found');
    return reply
      .header('content-type', img.type)
      .header('x-content-type-options', 'nosniff')
      .header('cache-control', 'private, max-age=3600')
      .header('content-security-policy', "sandbox; default-src 'none'")
      .send(img.data);
  });
};

export default imageProxy;
