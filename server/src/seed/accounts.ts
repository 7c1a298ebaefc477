import type { FastifyInstance } from 'fastify';
import { hashSecret, newId, newSecret } from '../lib/ids.js';
import type { MemberRow } from '../services/principal.js';
import { INVITE_LIFETIME_MS } from '../services/invites.js';
import { DAY_MS, HOUR_MS } from '../lib/time.js';

/**
 * The demo's account side: a few people with a status (one that clears within
 * the hour, one in a few days, one that stays), two pending e-mail
 * invitations (one of them expired) and a shared link, all relative to the
 * demo clock.
 */
export function seedAccounts(app: FastifyInstance, members: Record<string, MemberRow>, now: number): void {
  const db = app.db;
  const ada = members.ada;
  if (!ada) return;
  const status = db.prepare('UPDATE users SET status_emoji = ?, status_text = ?, status_expires_at = ? WHERE id = ?');
  const statuses: [string, string, string, number | null][] = [
    ['bruno', '🌴', 'On vacation', now + 5 * DAY_MS],
    ['farah', '📅', 'In a meeting', now + HOUR_MS],
    ['dmitri', '🏠', 'Working remotely', null],
  ];
  db.transaction(() => {
    for (const [handle, emoji, text, expires] of statuses) {
      const userId = members[handle]?.user_id;
      if (userId) status.run(emoji, text, expires, userId);
    }
    const invite = db.prepare(
      `INSERT INTO email_invites (id, token_hash, workspace_id, email, created_by, created_at, expires_at, last_sent_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    for (const [email, sentAgo] of [['gwen@example.com', 2 * DAY_MS], ['hal@example.com', 9 * DAY_MS]] as const) {
      const at = now - sentAgo;
      invite.run(newId('inv'), hashSecret(newSecret(24)), ada.workspace_id, email, ada.id, at, at + INVITE_LIFETIME_MS, at);
    }
    db.prepare('INSERT INTO invite_links (id, token_hash, workspace_id, created_by, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)').run(
      newId('il'),
      hashSecret(newSecret(24)),
      ada.workspace_id,
      ada.id,
      now - DAY_MS,
      now - DAY_MS + INVITE_LIFETIME_MS,
    );
  })();
}
