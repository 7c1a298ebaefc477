import type { FastifyPluginAsync } from 'fastify';
import type { LinkPreviewAnswer, TranslationAnswer } from '@tidewren/protocol/src/api.js';
import { fail, invalid } from '../../lib/errors.js';
import { bodyOf, text } from '../../lib/validate.js';
import { LINK_PREVIEWS, proxiedImage, translate } from '../../fixtures/previews.js';
import { member, query } from '../helpers.js';
import { readableMessage } from '../messages/index.js';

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

/** Link previews, the image proxy and translation, answered from local fixtures. */
const previews: FastifyPluginAsync = async (app) => {
  app.get('/link-preview', async (req, reply): Promise<LinkPreviewAnswer> => {
    member(app, req, reply);
    if (!app.controls.linkPreviews) return fail(403, 'link_preview_disabled');
    const u = outsideUrl(query(req).url, ['http:', 'https:']);
    if (!u) return invalid('url');
    u.hash = '';
    return { preview: LINK_PREVIEWS[u.href] ?? null };
  });

  app.get('/image-proxy', async (req, reply) => {
    member(app, req, reply);
    const u = outsideUrl(query(req).url, ['https:']);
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

  app.post('/messages/:id/translate', async (req, reply): Promise<TranslationAnswer> => {
    const { msg } = readableMessage(app, req, reply);
    const target = text(bodyOf(req.body).target, 'target', { max: 20 });
    if (!/^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/.test(target)) return invalid('target');
    const mode = app.controls.translation;
    if (mode === 'busy') return fail(503, 'translate_busy');
    if (mode === 'credit') return fail(402, 'translate_credit_required');
    if (mode === 'unavailable') return fail(503, 'translate_unavailable');
    const result = translate(msg.body_md, target);
    if (!result) return fail(422, 'translate_unavailable');
    return result;
  });
};

export default previews;
