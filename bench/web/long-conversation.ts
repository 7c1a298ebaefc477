/**
 * A channel of many messages written straight into the substitute server's database file, for the
 * benchmarks that open a long conversation. Write it while the server is stopped, so it reads the file
 * fresh at its next start.
 */
import Database from 'better-sqlite3';
import { newId } from '../../server/src/lib/ids.js';

const WORDS = 'the build is green again after we pinned the toolchain and moved the flaky upload case into its own suite so reviews can land before the release train leaves on thursday'.split(' ');

/** The body of message `n`: plain words of varied length, some bold and some code. */
export function messageBody(n: number): string {
  const len = 4 + ((n * 7919) % 37);
  const words = Array.from({ length: len }, (_, i) => WORDS[(n + i * 13) % WORDS.length]!);
  if (n % 5 === 0) words[2] = `**${words[2]}**`;
  if (n % 11 === 0) words[4] = '`ninja -C build`';
  return `Message ${n}: ${words.join(' ')}`;
}

export interface LongConversation {
  conversationId: string;
  workspaceId: string;
  /**
   * The newest message Ada did not write: moving her read position back onto it leaves the channel
   * unread for her (her own messages never count as unread).
   */
  lastFromOthersId: string;
}

/**
 * Adds a channel holding `count` messages from the workspace's people to Ada's workspace, every member
 * having read all of it. `name` decides its place in the channel list (sorted by name).
 */
export function seedConversation(dbPath: string, count: number, name = 'long-history'): LongConversation {
  const db = new Database(dbPath);
  db.pragma('journal_mode = WAL');
  const ada = db
    .prepare("SELECT m.id, m.workspace_id FROM members m JOIN users u ON u.id = m.user_id WHERE u.email = 'ada@example.com'")
    .get() as { id: string; workspace_id: string };
  const people = db.prepare('SELECT id FROM members WHERE workspace_id = ? AND user_id IS NOT NULL').pluck().all(ada.workspace_id) as string[];
  const id = newId('c');
  const step = 20_000;
  const start = Date.now() - count * step;
  let lastFromOthersId = '';
  db.transaction(() => {
    db.prepare(
      "INSERT INTO conversations (id, workspace_id, kind, name, topic, next_seq, last_message_at, created_by, created_at) VALUES (?, ?, 'channel', ?, 'Ten thousand messages', ?, ?, ?, ?)",
    ).run(id, ada.workspace_id, name, count + 1, start + (count - 1) * step, ada.id, start - 1000);
    const join = db.prepare(
      'INSERT INTO conversation_members (conversation_id, member_id, role, last_read_seq, last_read_at, joined_at) VALUES (?, ?, ?, ?, ?, ?)',
    );
    for (const m of people) join.run(id, m, m === ada.id ? 'admin' : 'member', count, Date.now(), start - 1000);
    const add = db.prepare(
      "INSERT INTO messages (id, conversation_id, member_id, parent_id, seq, body_md, attachments_json, created_at) VALUES (?, ?, ?, NULL, ?, ?, '[]', ?)",
    );
    for (let n = 1; n <= count; n++) {
      // Runs of two or three from one author, so grouping and the heading rows both appear.
      const author = people[Math.floor(n / 3) % people.length]!;
      const messageId = newId('m');
      add.run(messageId, id, author, n, messageBody(n), start + (n - 1) * step);
      if (author !== ada.id) lastFromOthersId = messageId;
    }
  })();
  db.close();
  return { conversationId: id, workspaceId: ada.workspace_id, lastFromOthersId };
}
