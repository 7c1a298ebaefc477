import type { FastifyReply, FastifyRequest } from 'fastify';
import { ownOrigin } from '../lib/origin.js';

/** Text for HTML element content and quoted attribute values. */
export function esc(s: string): string {
  return s.replace(/[&<>"'`]/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** How a family of pages looks: its style sheet, and what stands above each page's heading. */
export interface PageLook {
  style: string;
  banner?: string;
}

/**
 * Answers one of the server's own pages: a small document of its own that runs no script, posts its forms only
 * to this origin, cannot be framed, and is never kept or sniffed.
 */
export function htmlPage(reply: FastifyReply, look: PageLook, title: string, body: string, status = 200): FastifyReply {
  return reply
    .status(status)
    .header('content-type', 'text/html; charset=utf-8')
    .header('content-security-policy', "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'")
    .header('x-content-type-options', 'nosniff')
    .header('referrer-policy', 'no-referrer')
    .header('cache-control', 'no-store')
    .send(`<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>${esc(title)}</title><style>
${look.style}</style></head><body>${look.banner ?? ''}<h1>${esc(title)}</h1>${body}</body></html>`);
}

/** A form post must come from one of the server's own pages. */
export function sameOrigin(req: FastifyRequest): boolean {
  const origin = req.headers.origin;
  if (typeof origin === 'string' && origin !== 'null') return origin === ownOrigin(req);
  const site = req.headers['sec-fetch-site'];
  return site === undefined || site === 'same-origin' || site === 'none';
}
