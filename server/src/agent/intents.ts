import type { FastifyInstance } from 'fastify';
import type { MemberRow } from '../services/principal.js';
import { DAY_MS } from '../lib/time.js';

/** What a person asked a scripted agent, as far as a few patterns can tell. */
export type Intent = 'help' | 'mine' | 'card' | 'board' | 'thanks' | 'greeting' | 'unknown';

// Checked in this order: the first that matches is the question. A greeting or
// a thank-you in front of a real question ("hi, how is the board?") yields to it.
const PATTERNS: [Exclude<Intent, 'card' | 'unknown'>, RegExp][] = [
  ['help', /\b(help|what can you do|what do you do|how do i use you)\b/i],
  ['mine', /\b(my (tasks?|cards?|work|plate)|on my plate|assigned to me|what should i (do|work on|pick up)|am i working on)\b/i],
  ['board', /\b(board|status|progress|overview|blocked|in review)\b|\bhow('s| is| are)\b.*\b(going|looking|doing)\b/i],
  ['thanks', /\b(thanks|thank you|thx|cheers|much appreciated)\b/i],
  ['greeting', /^(hi|hello|hey|hiya|good (morning|afternoon|evening)|morning)\b/i],
];

const STAGE: Record<string, string> = {
  backlog: 'in the backlog',
  in_progress: 'in progress',
  review: 'in review',
  blocked: 'blocked',
  done: 'done',
};

// Words too common to tell one card from another.
const FILLER = new Set(['what', 'whats', 'where', 'when', 'with', 'that', 'this', 'there', 'status', 'about', 'card', 'task', 'does', 'have', 'from', 'into', 'your', 'they', 'them', 'page']);

interface CardRow {
  id: string;
  title: string;
  status: string;
  progress: number;
  due_at: number | null;
}

/** The words of a text that could name a card: lower case, four letters or more, without filler. */
function wordsOf(text: string): Set<string> {
  return new Set((text.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? []).filter((w) => w.length >= 4 && !FILLER.has(w)));
}

/** "A", "A and B", "A, B and C". */
function listOf(items: string[]): string {
  return items.length <= 1 ? (items[0] ?? '') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The question with the handles taken out, so "@scout hi" reads as "hi". */
export function questionOf(body: string): string {
  return body.replace(/(^|\s)@[A-Za-z0-9][A-Za-z0-9_.-]*/g, ' ').replace(/\s+/g, ' ').trim();
}

function openCards(app: FastifyInstance, workspaceId: string): CardRow[] {
  return app.db
    .prepare("SELECT id, title, status, progress, due_at FROM tasks WHERE workspace_id = ? AND parent_id IS NULL AND status <> 'done' ORDER BY updated_at DESC, id")
    .all(workspaceId) as CardRow[];
}

/** The open card the question names: most of its title's words are in the question. */
function namedCard(app: FastifyInstance, workspaceId: string, question: string): CardRow | null {
  const asked = wordsOf(question);
  let best: CardRow | null = null;
  let bestScore = 0;
  for (const card of openCards(app, workspaceId)) {
    const title = wordsOf(card.title);
    const hits = [...title].filter((w) => asked.has(w)).length;
    const score = title.size ? hits / title.size : 0;
    if (hits >= Math.min(2, title.size) && score >= 0.6 && score > bestScore) {
      best = card;
      bestScore = score;
    }
  }
  return best;
}

export function intentOf(app: FastifyInstance, workspaceId: string, question: string): { intent: Intent; card?: CardRow } {
  for (const [intent, pattern] of PATTERNS) {
    if (intent === 'board') {
      // A card named by its title is the more precise question.
      const card = namedCard(app, workspaceId, question);
      if (card) return { intent: 'card', card };
    }
    if (pattern.test(question)) return { intent };
  }
  const card = namedCard(app, workspaceId, question);
  return card ? { intent: 'card', card } : { intent: 'unknown' };
}

function owners(app: FastifyInstance, taskId: string): string[] {
  return app.db
    .prepare('SELECT m.name FROM task_assignees a JOIN members m ON m.id = a.member_id WHERE a.task_id = ? ORDER BY a.created_at, m.name')
    .pluck()
    .all(taskId) as string[];
}

function dueOf(card: CardRow, now: number): string {
  if (card.due_at == null) return '';
  const days = Math.round((card.due_at - now) / DAY_MS);
  if (days === 0) return 'due today';
  return days > 0 ? `due in ${plural(days, 'day', 'days')}` : `overdue by ${plural(-days, 'day', 'days')}`;
}

function describeCard(app: FastifyInstance, card: CardRow, now: number): string {
  const who = owners(app, card.id);
  const parts = [`"${card.title}" is ${STAGE[card.status] ?? card.status}`, who.length ? `assigned to ${listOf(who)}` : 'with no owner yet'];
  const due = dueOf(card, now);
  if (due) parts.push(due);
  let text = parts.join(', ') + '.';
  if (card.progress > 0) text += ` It is ${card.progress}% done.`;
  const waits = app.db
    .prepare(
      `SELECT o.title FROM task_links k JOIN tasks o ON o.id = k.linked_task_id
        WHERE k.task_id = ? AND k.kind = 'blocked_by' AND o.status <> 'done' ORDER BY o.title`,
    )
    .pluck()
    .all(card.id) as string[];
  if (waits.length) text += ` It waits for ${listOf(waits.map((t) => `"${t}"`))}.`;
  return text;
}

/** The agent's answer to a person's message: what they asked for, from the workspace's own board where it can. */
export function answerFor(app: FastifyInstance, agent: MemberRow, author: MemberRow, body: string): string {
  const first = author.name.split(' ')[0] ?? author.name;
  const question = questionOf(body);
  const { intent, card } = intentOf(app, agent.workspace_id, question);
  const now = app.clock();
  const cards = openCards(app, agent.workspace_id);
  const example = cards[0]?.title ?? 'Release notes draft';
  switch (intent) {
    case 'greeting':
      return `Hi ${first}! I'm ${agent.name}${agent.title ? `, the team's ${agent.title.toLowerCase()}` : ''}. Ask me how the board looks, what is on your plate, or where a card stands.`;
    case 'help':
      return [
        'Here is what I can answer:',
        '',
        '- "How is the board looking?": the open cards in each stage',
        '- "What is on my plate?": the cards assigned to you',
        `- A card by its name, such as "Where does ${example} stand?": its stage, owners and due date`,
        '',
        'Mention me in a channel or write to me directly.',
      ].join('\n');
    case 'thanks':
      return `You're welcome, ${first}!`;
    case 'card':
      return describeCard(app, card!, now);
    case 'board': {
      const count = (status: string) => cards.filter((c) => c.status === status).length;
      const done = app.db.prepare("SELECT COUNT(*) FROM tasks WHERE workspace_id = ? AND parent_id IS NULL AND status = 'done'").pluck().get(agent.workspace_id) as number;
      let text =
        `The board has ${plural(cards.length, 'open card', 'open cards')}: ${count('backlog')} in the backlog, ${count('in_progress')} in progress, ` +
        `${count('review')} in review and ${count('blocked')} blocked; ${done} done so far.`;
      const blocked = cards.filter((c) => c.status === 'blocked').map((c) => `"${c.title}"`);
      if (blocked.length) text += ` Blocked: ${listOf(blocked)}.`;
      return text;
    }
    case 'mine': {
      const mine = app.db
        .prepare(
          `SELECT t.id, t.title, t.status, t.progress, t.due_at FROM tasks t JOIN task_assignees a ON a.task_id = t.id
            WHERE a.member_id = ? AND t.parent_id IS NULL AND t.status <> 'done' ORDER BY t.due_at IS NULL, t.due_at, t.title`,
        )
        .all(author.id) as CardRow[];
      if (mine.length === 0) {
        const free = app.db
          .prepare(
            `SELECT COUNT(*) FROM tasks t WHERE t.workspace_id = ? AND t.parent_id IS NULL AND t.status = 'backlog'
               AND NOT EXISTS (SELECT 1 FROM task_assignees a WHERE a.task_id = t.id)`,
          )
          .pluck()
          .get(agent.workspace_id) as number;
        return `Nothing is assigned to you right now, ${first}. ${free === 0 ? 'Every card in the backlog has an owner.' : `${plural(free, 'card', 'cards')} in the backlog ${free === 1 ? 'has' : 'have'} no owner yet.`}`;
      }
      const lines = mine.map((c) => {
        const due = dueOf(c, now);
        return `- "${c.title}": ${STAGE[c.status] ?? c.status}${due ? `, ${due}` : ''}`;
      });
      return [`${first}, you have ${plural(mine.length, 'open card', 'open cards')}:`, '', ...lines].join('\n');
    }
    default:
      return `I'm not sure what you are asking, ${first}. I can tell you how the board looks, what is on your plate, or where a card stands: try "help".`;
  }
}
