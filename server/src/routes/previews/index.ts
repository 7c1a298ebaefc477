import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { LinkPreviewAnswer } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { LINK_PREVIEWS, proxiedImage } from '../../fixtures/previews.js';

// The address is judged in code (`outsideUrl`), after the switch for previews.
const UrlQuery = Type.Object({ url: Type.Optional(Type.String()) });

/** An outside address the page may ask about: http(s) on the usual port, a public-looking host, bounded length. */
export function outsideUrl(raw: string | undefined, schemes: readonly string[]): URL | null {
  if (!raw || raw.length > 2048) return null;
  let u: URL;
  try {
    u = new URL(raw);
  } catch {
    return null;
  }
  if (!schemes.includes(u.protocol) || u.username || u.password) return null;
  if (u.port && !((u.protocol === 'https:' && u.port === '443') || (u.protocol === 'http:' && u.port === '80'))) return null;
  const host = u.hostname.toLowerCase();
  const labels = host.split('.');
  if (labels.length < 2 || !/^[a-z]{2,}$|^xn--[a-z0-9-]+$/.test(labels[labels.length - 1]!)) return null;
  if (['local', 'localhost', 'internal', 'lan', 'home', 'corp', 'intranet'].includes(labels[labels.length - 1]!)) return null;
  if (!labels.every((l) => /^[a-z0-9]([a-z0-9-]*[a-z0-9])?$/.test(l))) return null;
  return u;
}

/** Link previews and the image proxy, answered from local fixtures. */
const previews: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const options = { config: { auth: 'member' }, schema: { querystring: UrlQuery } } as const;

  app.get('/link-preview', options, async (req): Promise<LinkPreviewAnswer> => {
    if (!app.controls.linkPreviews) return fail(403, 'link_preview_disabled');
    const u = outsideUrl(req.query.url, ['http:', 'https:']);
    if (!u) return invalid('url');
    u.hash = '';
    return { preview: LINK_PREVIEWS[u.href] ?? null };
  });

  app.get('/image-proxy', options, async (req, reply) => {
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

export default previews;
