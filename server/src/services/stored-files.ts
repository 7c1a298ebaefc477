import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { ApiFailure, fail } from '../lib/errors.js';
import { findPrincipal, memberOf, type MemberPrincipal, type Principal, type UserRow } from './principal.js';

/** Types a browser would run or render as a document of the server's origin: always downloaded. */
const ACTIVE = /^(text\/html|application\/xhtml\+xml|image\/svg\+xml|text\/xml|application\/xml|[a-z]+\/[a-z0-9.+-]*\+xml|text\/javascript|application\/javascript|application\/x-shockwave-flash)$/;

/** A content type as an upload may declare it. */
export const MIME = /^[a-z0-9][a-z0-9!#$&^_.+-]{0,63}\/[a-z0-9][a-z0-9!#$&^_.+-]{0,63}$/;

/** An uploaded file's name as it is kept: no control characters or path separators, at most 200 characters. */
export function cleanName(name: string | undefined): string {
  const n = (name ?? '').normalize('NFC').replace(/[\u0000-\u001f\u007f/\\]/g, '_').trim().slice(0, 200);
  return n || 'file';
}

function contentDisposition(kind: 'inline' | 'attachment', name: string): string {
  const ascii = name.replace(/[^\x20-\x7e]|["\\%]/g, '_');
  return `${kind}; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`;
}

/**
 * The member reading a stored file: by session, or by a file token (`ft`) where no header or cookie can be
 * sent. A file token lives no longer than the session it was handed to; a user without a workspace finds nothing.
 */
export function fileReader(app: FastifyInstance, req: FastifyRequest): MemberPrincipal {
  const found = findPrincipal(app.db, req, app.clock());
  if (found === 'invalid') return fail(401, 'unauthenticated');
  let principal: Principal | null = found;
  const ft = (req.query as Record<string, unknown>).ft;
  if (!principal && typeof ft === 'string') {
    const t = app.fileTokens.check(ft);
    const user = t
      ? (app.db
          .prepare('SELECT u.* FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ? AND u.id = ?')
          .get(t.sessionHash, app.clock(), t.userId) as UserRow | undefined)
      : undefined;
    if (!t || !user) return fail(401, 'unauthenticated');
    principal = { user, sessionHash: t.sessionHash, via: 'bearer' };
  }
  if (!principal) return fail(401, 'unauthenticated');
  try {
    return memberOf(app.db, principal);
  } catch (err) {
    if (err instanceof ApiFailure) return fail(404, 'not_found');
    throw err;
  }
}

/**
 * Sends a stored file under headers that keep it from running as a page of this origin: active types are
 * downloads, everything is sandboxed and never sniffed.
 */
export function sendStoredFile(reply: FastifyReply, file: { contentType: string; name: string; data: Buffer }): FastifyReply {
  const active = ACTIVE.test(file.contentType);
  return reply
    .header('content-type', file.contentType)
    .header('content-length', file.data.length)
    .header('content-disposition', contentDisposition(active ? 'attachment' : 'inline', file.name))
    .header('x-content-type-options', 'nosniff')
    .header('content-security-policy', "sandbox; default-src 'none'; img-src 'self' data:; media-src 'self'; style-src 'unsafe-inline'")
    .header('cache-control', 'private, max-age=300')
    .header('cross-origin-resource-policy', 'cross-origin')
    .send(file.data);
}
