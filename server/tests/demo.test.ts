import { describe, expect, it } from 'vitest';
import type { NotificationRow } from '../src/services/notifications.js';
import { testApp } from './helper.js';

const T0 = Date.parse('2026-03-16T10:00:00.000Z');

const demo = () => testApp({ seed: 'demo', clock: () => T0 });

interface MessageRow {
  id: string;
  conversation_id: string;
  member_id: string;
  parent_id: string | null;
  body_md: string;
  created_at: number;
}

/** The sentences of a message as a reader takes them in: code left out, handles dropped, case and spacing folded. */
function sentencesOf(body: string): string[] {
  return body
    .replace(/```[\s\S]*?```/g, ' ')
    .split(/(?<=[.!?])\s+|\n+/u)
    .map((s) => s.replace(/@[A-Za-z0-9_.-]+/g, ' ').replace(/\s+/g, ' ').trim().toLowerCase())
    // Short acknowledgements ("On it!", "Thank you!") are how people answer everywhere.
    .filter((s) => s.split(' ').length >= 3);
}

describe('the demo workspace', () => {
  it('has a notification only for a message that is in its conversation, as the message itself would have written it', async () => {
    const app = await demo();
    const db = app.db;
    const rows = db.prepare('SELECT * FROM notifications').all() as NotificationRow[];
    expect(rows.filter((n) => n.read_at === null).length).toBeGreaterThan(0);
    for (const n of rows) {
      const where = `${n.title} (${n.link})`;
      expect(['mention', 'dm'], where).toContain(n.kind);
      const target = new URL(n.link ?? '', 'http://page.invalid');
      const msg = db.prepare('SELECT * FROM messages WHERE id = ?').get(target.searchParams.get('m') ?? '') as MessageRow | undefined;
      expect(msg, where).toBeDefined();
      expect(msg!.conversation_id, where).toBe(n.conversation_id);
      const conv = db.prepare('SELECT kind, name FROM conversations WHERE id = ?').get(msg!.conversation_id) as { kind: string; name: string | null };
      expect(target.pathname, where).toBe(conv.kind === 'channel' ? `/c/${msg!.conversation_id}` : `/d/${msg!.member_id}`);
      const author = db.prepare('SELECT name FROM members WHERE id = ?').pluck().get(msg!.member_id) as string;
      expect(n.title, where).toBe(n.kind === 'mention' ? `${author} mentioned you in ${conv.kind === 'channel' ? '#' + conv.name : 'a direct message'}` : `${author} sent you a message`);
      expect(n.body, where).toBe(msg!.body_md.slice(0, 140));
      expect(n.created_at, where).toBe(msg!.created_at);
      expect(n.member_id, where).not.toBe(msg!.member_id);
      expect(db.prepare('SELECT 1 FROM conversation_members WHERE conversation_id = ? AND member_id = ?').get(msg!.conversation_id, n.member_id), where).toBeDefined();
      const mentioned = db.prepare('SELECT 1 FROM message_mentions WHERE message_id = ? AND member_id = ?').get(msg!.id, n.member_id);
      if (n.kind === 'mention') expect(mentioned, where).toBeDefined();
      else expect([conv.kind, msg!.parent_id, mentioned], where).toEqual(['dm', null, undefined]);
    }
    // Ada's bell holds her mention in #launch, unread.
    const ada = db.prepare("SELECT id FROM members WHERE handle = 'ada'").pluck().get() as string;
    expect(rows.some((n) => n.member_id === ada && n.kind === 'mention' && n.read_at === null && n.title.endsWith('#launch'))).toBe(true);
  });

  it('writes every notification a seeded message would have written', async () => {
    const app = await demo();
    const db = app.db;
    const missing = db
      .prepare(
        `SELECT m.id, m.body_md FROM messages m JOIN message_mentions mm ON mm.message_id = m.id
           JOIN members who ON who.id = mm.member_id AND who.kind = 'user'
          WHERE mm.member_id <> m.member_id
            AND EXISTS (SELECT 1 FROM conversation_members cm WHERE cm.conversation_id = m.conversation_id AND cm.member_id = mm.member_id)
            AND NOT EXISTS (SELECT 1 FROM notifications n WHERE n.member_id = mm.member_id AND n.link LIKE '%?m=' || m.id)`,
      )
      .all();
    expect(missing).toEqual([]);
  });

  it('has no one mention themselves', async () => {
    const app = await demo();
    const own = app.db
      .prepare(
        `SELECT m.body_md, a.handle FROM message_mentions mm JOIN messages m ON m.id = mm.message_id
           JOIN members a ON a.id = m.member_id WHERE mm.member_id = m.member_id`,
      )
      .all();
    expect(own).toEqual([]);
    expect(app.db.prepare('SELECT COUNT(*) FROM message_mentions').pluck().get()).toBeGreaterThan(5);
  });

  it('says no sentence in two of its conversations', async () => {
    const app = await demo();
    const rows = app.db
      .prepare(
        `SELECT m.conversation_id, m.body_md FROM messages m JOIN conversations c ON c.id = m.conversation_id
           JOIN workspaces w ON w.id = c.workspace_id WHERE w.handle = 'harbor'`,
      )
      .all() as { conversation_id: string; body_md: string }[];
    const where = new Map<string, Set<string>>();
    for (const r of rows) for (const s of sentencesOf(r.body_md)) where.set(s, (where.get(s) ?? new Set()).add(r.conversation_id));
    expect([...where].filter(([, convs]) => convs.size > 1).map(([s]) => s)).toEqual([]);
    expect(where.size).toBeGreaterThan(200);
  });
});
