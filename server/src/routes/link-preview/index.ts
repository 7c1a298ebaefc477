import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { LinkPreviewAnswer } from '@tidewren/protocol/src/api.js';
import { LINK_PREVIEWS } from '../../fixtures/previews.js';
import { fail, invalid } from '../../lib/errors.js';
import { outsideUrl } from '../../lib/outside-url.js';

// The address is judged in code (`outsideUrl`), after the switch for previews.
const UrlQuery = Type.Object({ url: Type.Optional(Type.String()) });

/** Link previews, answered from local fixtures. */
const linkPreview: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();

  app.get('', { config: { auth: 'member' }, schema: { querystring: UrlQuery } }, async (req): Promise<LinkPreviewAnswer> => {
    if (!app.controls.linkPreviews) return fail(403, 'link_preview_disabled');
    const u = outsideUrl(req.query.url, ['http:', 'https:']);
    if (!u) return invalid('url');
    u.hash = '';
    return { preview: LINK_PREVIEWS[u.href] ?? null };
  });
};

export default linkPreview;
