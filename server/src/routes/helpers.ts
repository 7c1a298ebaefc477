import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { memberOf, requirePrincipal, type MemberPrincipal, type Principal } from '../services/principal.js';

export function signedIn(app: FastifyInstance, req: FastifyRequest, reply: FastifyReply): Principal {
  return requirePrincipal(app.db, req, reply, app.clock());
}

/** The signed-in user's member record in the current workspace. */
export function member(app: FastifyInstance, req: FastifyRequest, reply: FastifyReply): MemberPrincipal {
  return memberOf(app.db, signedIn(app, req, reply));
}

export function params(req: FastifyRequest): Record<string, string> {
  return req.params as Record<string, string>;
}

export function query(req: FastifyRequest): Record<string, string | undefined> {
  const q = req.query as Record<string, unknown>;
  const out: Record<string, string | undefined> = {};
  for (const [k, v] of Object.entries(q ?? {})) out[k] = typeof v === 'string' ? v : undefined;
  return out;
}

/** Answer 204 without a body. */
export function noContent(reply: FastifyReply): FastifyReply {
  return reply.status(204).send();
}
