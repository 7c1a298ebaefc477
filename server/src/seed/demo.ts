import type { FastifyInstance } from 'fastify';
import type { Attachment, Message } from '@tidewren/protocol/src/api.js';
import { gradientPng } from '../fixtures/previews.js';
import { hashPassword, newId, newSecret } from '../lib/ids.js';
import type { ConversationRow } from '../services/access.js';
import { colorFor } from '../services/accounts.js';
import { seedAccounts } from './accounts.js';
import { seedAgents } from './agents.js';
import { seedBilling } from './billing.js';
import { DEMO_WEEK, type Place } from './demo-week.js';
import { attachmentOf, noticesOf, postMessage } from '../services/messages.js';
import type { MemberRow } from '../services/principal.js';
import { insertUpload } from '../services/uploads.js';
import { seedTasks } from './tasks.js';
import { seededRandom } from '../lib/random.js';
import { DAY_MS, HOUR_MS } from '../lib/time.js';

export const DEMO_EMAIL = 'ada@example.com';

const PEOPLE = [
  { key: 'ada', name: 'Ada Moreau', title: 'Engineering lead', role: 'admin' as const, operator: true },
  { key: 'bruno', name: 'Bruno Silva', title: 'Backend engineer', role: 'member' as const },
  { key: 'chiara', name: 'Chiara Rossi', title: 'Product designer', role: 'member' as const },
  { key: 'dmitri', name: 'Dmitri Volkov', title: 'Site reliability', role: 'member' as const },
  { key: 'esi', name: 'Esi Mensah', title: 'Product manager', role: 'admin' as const },
  { key: 'farah', name: 'Farah Haddad', title: 'Frontend engineer', role: 'member' as const },
];

const AGENTS = [
  { key: 'scout', name: 'Scout', title: 'Research agent', brief: 'Digs through threads, docs and logs and reports back with sources.' },
  { key: 'quill', name: 'Quill', title: 'Writing agent', brief: 'Drafts release notes, summaries and replies in the team voice.' },
];

const CHANNELS = [
  { name: 'general', topic: 'Company-wide news and questions' },
  { name: 'engineering', topic: 'Builds, reviews and the release train' },
  { name: 'design', topic: 'Sketches, critiques and the design system' },
  { name: 'launch', topic: 'Everything for the spring launch' },
  { name: 'random', topic: 'Off-topic, pets and lunch' },
];

const EMOJI = ['👍', '🎉', '❤️', '👀', '🚀', '😄', '✅'];

/** Fills an empty database with the demo workspace: people, agents, channels, direct messages and a few hundred messages. */
export async function seedDemo(app: FastifyInstance): Promise<void> {
  const db = app.db;
  if (db.prepare('SELECT COUNT(*) FROM users').pluck().get() !== 0) return;
  const random = seededRandom(20260316);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
  const now = app.clock();
  const passwordHash = await hashPassword(app.settings.demoPassword);
  const wsId = newId('w');
  const members: Record<string, MemberRow> = {};

  db.transaction(() => {
    db.prepare('INSERT INTO workspaces (id, name, handle, mission, budget_usd_month, created_at) VALUES (?, ?, ?, ?, ?, ?)').run(
      wsId,
      'Tidewren Harbor',
      'harbor',
      'Ship calm software, together with our agents.',
      250,
      now - 30 * DAY_MS,
    );
    for (const p of PEOPLE) {
      const userId = newId('u');
      const email = `${p.key}@example.com`;
      db.prepare(
        `INSERT INTO users (id, email, name, handle, password_hash, email_verified, avatar_color, is_operator, current_workspace_id, created_at)
         VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?)`,
      ).run(userId, email, p.name, p.key, passwordHash, colorFor(p.key), p.operator ? 1 : 0, wsId, now - 30 * DAY_MS);
      const id = newId('mem');
      db.prepare(
        `INSERT INTO members (id, workspace_id, user_id, kind, role, name, handle, title, avatar_color, created_at)
         VALUES (?, ?, ?, 'user', ?, ?, ?, ?, ?, ?)`,
      ).run(id, wsId, userId, p.role, p.name, p.key, p.title, colorFor(p.key), now - 30 * DAY_MS);
    }
    for (const a of AGENTS) {
      const id = newId('mem');
      db.prepare(
        `INSERT INTO members (id, workspace_id, kind, role, name, handle, title, brief, avatar_color, agent_id, agent_status, agent_config_json, created_at)
         VALUES (?, ?, 'agent', 'member', ?, ?, ?, ?, ?, ?, 'active', '{"dmPolicy":"team"}', ?)`,
      ).run(id, wsId, a.name, a.key, a.title, a.brief, colorFor(a.key), newId('a'), now - 20 * DAY_MS);
    }
    for (const m of db.prepare('SELECT * FROM members WHERE workspace_id = ?').all(wsId) as MemberRow[]) members[m.handle] = m;
    db.prepare('UPDATE members SET reports_to = ? WHERE workspace_id = ? AND handle IN (?, ?, ?)').run(members.ada!.id, wsId, 'bruno', 'dmitri', 'farah');
    db.prepare('UPDATE members SET reports_to = ? WHERE workspace_id = ? AND handle IN (?, ?)').run(members.esi!.id, wsId, 'chiara', 'ada');
    db.prepare('UPDATE members SET reports_to = ? WHERE workspace_id = ? AND kind = ?').run(members.ada!.id, wsId, 'agent');
  })();

  const people = PEOPLE.map((p) => members[p.key]!);
  const everyone = [...people, members.scout!, members.quill!];
  const start = now - 7 * DAY_MS;

  const makeConversation = (kind: 'channel' | 'dm', name: string | null, topic: string | null, who: MemberRow[]): ConversationRow => {
    const id = newId('c');
    const key = kind === 'dm' ? who.map((m) => m.id).sort().join(':') : null;
    db.prepare('INSERT INTO conversations (id, workspace_id, kind, name, topic, dm_key, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)').run(
      id,
      wsId,
      kind,
      name,
      topic,
      key,
      who[0]!.id,
      start - DAY_MS,
    );
    const add = db.prepare('INSERT INTO conversation_members (conversation_id, member_id, role, joined_at) VALUES (?, ?, ?, ?)');
    who.forEach((m, i) => add.run(id, m.id, kind === 'channel' && i === 0 ? 'admin' : 'member', start - DAY_MS + i));
    return db.prepare('SELECT * FROM conversations WHERE id = ?').get(id) as ConversationRow;
  };

  const upload = (owner: MemberRow, name: string, type: string, data: Buffer, width?: number, height?: number): Attachment => {
    const key = newSecret(18);
    const row = { key, workspace_id: wsId, member_id: owner.id, name, content_type: type, size: data.length, width: width ?? null, height: height ?? null, created_at: start };
    insertUpload(db, row, data);
    return attachmentOf(row);
  };

  db.transaction(() => {
    const channels = CHANNELS.map((c) => makeConversation('channel', c.name, c.topic, c.name === 'design' ? [members.chiara!, ...everyone.filter((m) => m !== members.chiara)] : everyone));
    const dms = [
      makeConversation('dm', null, null, [members.ada!, members.bruno!]),
      makeConversation('dm', null, null, [members.ada!, members.chiara!]),
      makeConversation('dm', null, null, [members.ada!, members.scout!]),
      makeConversation('dm', null, null, [members.ada!]),
      makeConversation('dm', null, null, [members.esi!, members.dmitri!]),
    ];

    const react = db.prepare('INSERT OR IGNORE INTO reactions (message_id, member_id, emoji, created_at) VALUES (?, ?, ?, ?)');
    const pin = db.prepare('UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?');
    const said: { author: MemberRow; conv: ConversationRow; message: Message; at: number }[] = [];
    const lineCount = DEMO_WEEK.flat().reduce((n, scene) => n + scene.lines.reduce((k, l) => k + 1 + (l.replies?.length ?? 0), 0), 0);
    const step = (7 * DAY_MS - HOUR_MS) / (lineCount + 12);
    let t = start;
    const say = (conv: ConversationRow, author: MemberRow, body: string, parentId: string | null = null, attachments: Attachment[] = []) => {
      t += step * (0.4 + random());
      const at = Math.round(Math.min(t, now - 60_000));
      const { message } = postMessage(app, author, conv, { bodyMd: body, parentId, attachments, clientMessageId: null, at, quiet: true });
      said.push({ author, conv, message, at });
      return message;
    };

    const [general, engineering, design, launch, offTopic] = channels as [ConversationRow, ConversationRow, ConversationRow, ConversationRow, ConversationRow];
    const places: Record<Place, ConversationRow> = {
      general,
      engineering,
      design,
      launch,
      random: offTopic,
      'dm:bruno': dms[0]!,
      'dm:chiara': dms[1]!,
      'dm:scout': dms[2]!,
      'dm:self': dms[3]!,
      'dm:esi-dmitri': dms[4]!,
    };
    // Each day's conversations run side by side: one line of each in turn, a thread's replies right after its start.
    for (const day of DEMO_WEEK) {
      const queues = day.map((scene) => ({ conv: places[scene.place], lines: [...scene.lines] }));
      while (queues.some((q) => q.lines.length)) {
        for (const q of queues) {
          const line = q.lines.shift();
          if (!line) continue;
          const author = members[line.who]!;
          const msg = say(q.conv, author, line.text);
          for (const [who, text] of line.replies ?? []) say(q.conv, members[who]!, text, msg.id);
          if (line.pinned) pin.run(t, author.id, msg.id);
          if (random() < 0.35) {
            const others = people.filter((m) => m !== author);
            for (let r = Math.floor(random() * 3) + 1; r > 0; r--) react.run(msg.id, pick(others).id, pick(EMOJI), t);
          }
        }
      }
    }

    const chart = upload(members.dmitri!, 'latency-chart.png', 'image/png', gradientPng(480, 270, [12, 133, 153], [47, 111, 237]), 480, 270);
    const mock = upload(members.chiara!, 'onboarding-mock.png', 'image/png', gradientPng(640, 400, [174, 62, 201], [230, 119, 0]), 640, 400);
    const notes = upload(members.esi!, 'launch-checklist.md', 'text/markdown', Buffer.from('# Launch checklist\n\n- [x] Release notes\n- [ ] Status page\n- [ ] Announcement\n'));
    say(engineering, members.dmitri!, 'Latency after the pool change, p99 in blue:', null, [chart]);
    const mockMsg = say(design, members.chiara!, 'The onboarding screens, final pass before the beta group. Thoughts?', null, [mock]);
    say(design, members.farah!, 'Love the gradient. Can we try a lighter header?', mockMsg.id);
    say(design, members.ada!, '@quill could you draft the welcome text for these screens?', mockMsg.id);
    say(design, members.quill!, 'Here is a draft: "Welcome aboard. Your team is already here."', mockMsg.id);
    const checklist = say(launch, members.esi!, 'The launch checklist as a file, pinned here so it is easy to find.', null, [notes]);
    pin.run(t, members.esi!.id, checklist.id);
    say(
      launch,
      members.scout!,
      'Found three references for the launch post:\n\n```image-cards\n' +
        JSON.stringify({
          cards: [
            { url: 'https://images.example.org/cards/harbor.png', title: 'Harbor lights', source: 'Example News', link: 'https://news.example.net/2026/harbor-lights' },
            { url: 'https://images.example.org/cards/tide-chart.png', title: 'Tide chart', source: 'Example Docs' },
            { url: 'https://images.example.org/cards/kelp-forest.png', title: 'Kelp forest', source: 'Example Docs' },
          ],
        }) +
        '\n```',
    );
    say(general, members.esi!, 'Welcome to **Tidewren Harbor**! Say hi to @scout and @quill, our agents. Mention them and they answer.');
    say(launch, members.esi!, '@ada can you own the status page for the launch?');
    // Ada has read most of it, but not the last stretch of messages.
    const readUntil = t - 40 * step;
    for (const c of [...channels, ...dms]) {
      const seq = db.prepare('SELECT COALESCE(MAX(seq), 0) FROM messages WHERE conversation_id = ? AND created_at <= ?').pluck().get(c.id, readUntil) as number;
      db.prepare('UPDATE conversation_members SET last_read_seq = ?, last_read_at = ? WHERE conversation_id = ? AND member_id = ?').run(seq, readUntil, c.id, members.ada!.id);
    }
    // The bell holds what these messages would have written, read up to where each person has read.
    const n = db.prepare('INSERT INTO notifications (id, member_id, kind, title, body, link, conversation_id, read_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)');
    for (const { author, conv, message, at } of said) {
      for (const x of noticesOf(app, author, conv, message)) n.run(newId('n'), x.memberId, x.kind, x.title, x.body, x.link, conv.id, at <= readUntil ? readUntil : null, at);
    }
  })();
  seedTasks(app, members, now);
  seedAccounts(app, members, now);
  seedAgents(app, wsId);
  await seedBilling(app, wsId);
}
