import type Database from 'better-sqlite3';
import type { FastifyReply, FastifyRequest } from 'fastify';
import { fail } from '../lib/errors.js';
import { hashSecret, newSecret } from '../lib/ids.js';

export const SESSION_COOKIE = 'tw_session';
export const SESSION_LIFETIME_MS = 30 * 24 * 3600 * 1000;

export interface UserRow {
  id: string;
  email: string;
  name: string;
  handle: string;
  password_hash: string | null;
  email_verified: number;
  avatar_color: string;
  ui_language: string | null;
  status_emoji: string | null;
  status_text: string | null;
  status_expires_at: number | null;
  is_operator: number;
  current_workspace_id: string | null;
  created_at: number;
}

export interface MemberRow {
  id: string;
  workspace_id: string;
  user_id: string | null;
  kind: 'user' | 'agent';
  role: 'admin' | 'member' | 'guest';
  name: string;
  handle: string;
  title: string | null;
  brief: string | null;
  avatar_color: string;
  agent_id: string | null;
  agent_status: string | null;
  agent_config_json: string | null;
  reports_to: string | null;
  removed_at: number | null;
  created_at: number;
}

export interface Principal {
  user: UserRow;
  sessionHash: string;
  via: 'bearer' | 'cookie';
}

export interface MemberPrincipal extends Principal {
  member: MemberRow;
  workspaceId: string;
}

/** Opens a session for the user and answers its secret; only the hash is stored. */
export function openSession(db: Database.Database, userId: string, kind: 'token' | 'cookie', now: number): string {
  const token = newSecret(32);
  db.prepare('INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at) VALUES (?, ?, ?, ?, ?)').run(
    hashSecret(token),
    userId,
    kind,
    now,
    now + SESSION_LIFETIME_MS,
  );
  return token;
}

/** Bearer token from the authorization header, when there is one. */
export function bearerOf(req: FastifyRequest): string | null {
  const h = req.headers.authorization;
  if (typeof h !== 'string') return null;
  const m = /^Bearer\s+([A-Za-z0-9_-]{16,200})\s*$/i.exec(h);
  return m ? m[1]! : '';
}

/**
 * The signed-in user of a request, or null. A request that presents a
 * credential (bearer token or session cookie) that is not valid is refused
 * with 401 by the callers through `requirePrincipal`.
 */
export function findPrincipal(db: Database.Database, req: FastifyRequest, now: number): Principal | null | 'invalid' {
  const bearer = bearerOf(req);
  let secret: string | undefined;
  let via: Principal['via'];
  if (bearer !== null) {
    if (bearer === '') return 'invalid';
    secret = bearer;
    via = 'bearer';
  } else {
    secret = req.cookies?.[SESSION_COOKIE];
    via = 'cookie';
    if (!secret) return null;
  }
  const hash = hashSecret(secret);
  const row = db
    .prepare('SELECT u.* FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?')
    .get(hash, now) as UserRow | undefined;
  if (!row) return 'invalid';
  return { user: row, sessionHash: hash, via };
}

export function requirePrincipal(db: Database.Database, req: FastifyRequest, reply: FastifyReply, now: number): Principal {
  const p = findPrincipal(db, req, now);
  if (p === null || p === 'invalid') {
    if (p === 'invalid' && req.cookies?.[SESSION_COOKIE] && !req.headers.authorization) {
      reply.clearCookie(SESSION_COOKIE, { path: '/' });
    }
    return fail(401, 'unauthenticated');
  }
  return p;
}

/**
 * The member of the user's current workspace; when none is chosen (or the
 * user left it) the first workspace the user belongs to becomes current.
 */
export function memberOf(db: Database.Database, p: Principal): MemberPrincipal {
  const find = db.prepare('SELECT * FROM members WHERE workspace_id = ? AND user_id = ? AND removed_at IS NULL');
  let member = p.user.current_workspace_id ? (find.get(p.user.current_workspace_id, p.user.id) as MemberRow | undefined) : undefined;
  if (!member) {
    member = db
      .prepare('SELECT * FROM members WHERE user_id = ? AND removed_at IS NULL ORDER BY created_at, rowid LIMIT 1')
      .get(p.user.id) as MemberRow | undefined;
    if (!member) return fail(403, 'no_workspace_selected');
    db.prepare('UPDATE users SET current_workspace_id = ? WHERE id = ?').run(member.workspace_id, p.user.id);
  }
  return { ...p, member, workspaceId: member.workspace_id };
}
