import type { MultipartFile } from '@fastify/multipart';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { ApiFailure, fail } from '../lib/errors.js';
import { findPrincipal, memberOf, type MemberPrincipal, type Principal, type UserRow } from './principal.js';

/** Types a browser would run or render as a document of the server's origin: always downloaded. */
const ACTIVE = /^(text\/html|application\/xhtml\+xml|image\/svg\+xml|text\/xml|application\/xml|[a-z]+\/[a-z0-9.+-]*\+xml|text\/javascript|application\/javascript|application\/x-shockwave-flash)$/;

/** A content type as an upload may declare it. */
export const MIME = /^[a-z0-9][a-z0-9!#$&^_.+-]{0,63}\/[a-z0-9][a-z0-9!#$&^_.+-]{0,63}$/;

// Limits of the upload library that keep their own answers (413, the size one as `file_too_large`).
const LIMIT_ERRORS = new Set(['FST_REQ_FILE_TOO_LARGE', 'FST_PARTS_LIMIT', 'FST_FILES_LIMIT', 'FST_FIELDS_LIMIT']);

/**
 * The one file of an upload, read whole: a multipart body (else 415) whose part in the field "file" it is
 * (else `missing` answers). A body that is no well-formed multipart (no boundary, cut off before its end, no
 * part at all) answers 400 `invalid_multipart`, and a file over its size limit 413 `file_too_large`.
 */
export async function readUpload(
  req: FastifyRequest,
  missing: () => never,
  fileSize?: number,
): Promise<{ part: MultipartFile; data: Buffer }> {
  if (!req.isMultipart()) return fail(415, 'unsupported_media_type');
  let part: MultipartFile | undefined;
  let data: Buffer;
  try {
    part = await req.file(fileSize === undefined ? undefined : { limits: { fileSize, files: 1 } });
    if (!part || part.fieldname !== 'file') return missing();
    data = await part.toBuffer();
  } catch (e) {
    if (e instanceof ApiFailure || LIMIT_ERRORS.has((e as { code?: unknown }).code as string)) throw e;
    return fail(400, 'invalid_multipart');
  }
  if (part.file.truncated) return fail(413, 'file_too_large');
  return { part, data };
}

/** An upload's file as it is kept: its cleaned name, its declared type when well-formed (else octet-stream), its bytes. */
export interface UploadedFile {
  name: string;
  contentType: string;
  data: Buffer;
}

/** Reads the upload's one file (as `readUpload`) and names and types it as it is kept. */
export async function readUploadedFile(req: FastifyRequest, missing: () => never): Promise<UploadedFile> {
  const { part, data } = await readUpload(req, missing);
  const declared = (part.mimetype || '').toLowerCase().split(';')[0]!.trim();
  return { name: cleanName(part.filename), contentType: MIME.test(declared) ? declared : 'application/octet-stream', data };
}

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
