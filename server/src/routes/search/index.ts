import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { SearchAnswer } from '@tidewren/protocol/src/api.js';
import { IntText } from '../../lib/schema.js';
import { iso } from '../../lib/time.js';
import { clampInt } from '../../lib/validate.js';

const SearchQuery = Type.Object({ q: Type.Optional(Type.String()), limit: Type.Optional(IntText) });

const MARK = '\u2063';

/**
 * The user's words as an FTS5 query: each word quoted (so no query syntax can
 * be injected), all of them required, the last one also as a prefix.
 */
export function ftsQuery(text: string): string | null {
  const words = text
    .normalize('NFKC')
    .split(/[^\p{L}\p{N}_]+/u)
    .filter(Boolean)
    .slice(0, 12);
  if (words.length === 0) return null;
  return words.map((w, i) => `"${w.replace(/"/g, '""')}"${i === words.length - 1 ? '*' : ''}`).join(' ');
}

/** Full-text search over the messages of the conversations the member belongs to. */
const search: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  app.get('', { config: { auth: 'member' }, schema: { querystring: SearchQuery } }, async (req): Promise<SearchAnswer> => {
    const who = req.member;
    const text = (req.query.q ?? '').trim().slice(0, 200);
    const limit = clampInt(req.query.limit, 1, 50, 12);
    const match = ftsQuery(text);
    if (!match) return { matches: [] };
    const rows = app.db
      .prepare(
        `SELECT m.id, m.created_at, snippet(messages_fts, 0, '${MARK}', '${MARK}', '…', 16) AS snippet,
                a.name AS author_name, a.handle AS author_handle, c.id AS conversation_id, c.kind, c.name,
                (SELECT cm2.member_id FROM conversation_members cm2 WHERE cm2.conversation_id = c.id AND cm2.member_id <> ? LIMIT 1) AS other
           FROM messages_fts
           JOIN messages m ON m.rowid = messages_fts.rowid
           JOIN conversations c ON c.id = m.conversation_id
           JOIN conversation_members cm ON cm.conversation_id = c.id AND cm.member_id = ?
           LEFT JOIN members a ON a.id = m.member_id
          WHERE messages_fts MATCH ? AND m.deleted_at IS NULL AND c.workspace_id = ?
          ORDER BY rank, m.created_at DESC LIMIT ?`,
      )
      .all(who.member.id, who.member.id, match, who.workspaceId, limit) as {
      id: string;
      created_at: number;
      snippet: string;
      author_name: string | null;
      author_handle: string | null;
      conversation_id: string;
      kind: 'channel' | 'dm';
      name: string | null;
      other: string | null;
    }[];
    return {
      matches: rows.map((r) => ({
        id: r.id,
        bodyMd: r.snippet,
        ts: iso(r.created_at),
        author: { name: r.author_name ?? '', handle: r.author_handle ?? '' },
        conversation: { id: r.conversation_id, kind: r.kind, name: r.name, otherMemberId: r.kind === 'dm' ? r.other : null },
      })),
    };
  });
};

export default search;
