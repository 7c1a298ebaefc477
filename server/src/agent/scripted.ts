import type { FastifyInstance } from 'fastify';
import type { Message } from '@tidewren/protocol/src/api.js';
import type { AgentRunsSnapshotEvent } from '@tidewren/protocol/src/events.js';
import { newId } from '../lib/ids.js';
import { iso } from '../lib/time.js';
import type { ConversationRow } from '../services/access.js';
import { postMessage } from '../services/messages.js';
import { answerFor } from './intents.js';
import type { MemberRow } from '../services/principal.js';
import { addComment, updateTask, type TaskRow } from '../services/tasks.js';

interface ActiveRun {
  runId: string;
  agent: MemberRow;
  conversationId: string;
  trigger: string;
  startedAt: number;
}

/**
 * The demo's scripted agents: an agent answers when it is mentioned or written
 * to directly, after a short pause, with run events before and after; the
 * answer follows what was asked (see `answerFor`); every fifth run fails, so
 * the failure pills have something to show.
 */
export function startAgents(app: FastifyInstance): void {
  const delay = app.settings.agentDelayMs;
  if (delay < 0) return;
  const active = new Map<string, ActiveRun>();
  const timers = new Set<NodeJS.Timeout>();
  let runs = 0;

  app.realtimeGreetings.push((who) => {
    const list: AgentRunsSnapshotEvent['runs'] = [...active.values()]
      .filter((r) => r.agent.workspace_id === who.workspaceId)
      .map((r) => ({
        runId: r.runId,
        agentId: r.agent.agent_id ?? r.agent.id,
        agentName: r.agent.name,
        agentHandle: r.agent.handle,
        trigger: r.trigger,
        startedAt: iso(r.startedAt),
        conversationId: r.conversationId,
      }));
    return who.workspaceId ? [{ type: 'agent.runs.snapshot', runs: list }] : [];
  });

  // Now and then an agent moves one of its cards on and says so on the card.
  let boardSteps = 0;
  const boardTimer = setInterval(() => {
    if (boardSteps >= BOARD_STEPS_MAX || !boardStep(app, boardSteps)) return;
    boardSteps += 1;
  }, BOARD_INTERVAL_MS);
  boardTimer.unref();

  app.addHook('preClose', async () => {
    for (const t of timers) clearTimeout(t);
    timers.clear();
    clearInterval(boardTimer);
  });

  app.messageListeners.push((author, conversation, message) => {
    if (author.kind !== 'user' || message.deletedAt) return;
    const agents = app.db
      .prepare(
        `SELECT m.* FROM conversation_members cm JOIN members m ON m.id = cm.member_id
          WHERE cm.conversation_id = ? AND m.kind = 'agent' AND m.removed_at IS NULL`,
      )
      .all(conversation.id) as MemberRow[];
    for (const agent of agents) {
      const mentioned = message.mentions.includes(agent.id);
      const direct = conversation.kind === 'dm';
      if (!mentioned && !direct) continue;
      begin(agent, author, conversation, message, mentioned ? 'mention' : 'dm');
    }
  });

  function begin(agent: MemberRow, author: MemberRow, conversation: ConversationRow, message: Message, trigger: string): void {
    const run: ActiveRun = { runId: newId('run'), agent, conversationId: conversation.id, trigger, startedAt: app.clock() };
    active.set(run.runId, run);
    app.db
      .prepare(
        "INSERT INTO agent_runs (id, workspace_id, agent_member_id, conversation_id, trigger, status, started_at) VALUES (?, ?, ?, ?, ?, 'running', ?)",
      )
      .run(run.runId, agent.workspace_id, agent.id, conversation.id, trigger, run.startedAt);
    const ws = { workspaceId: agent.workspace_id };
    app.hub.publish({ type: 'presence.update', memberId: agent.id, status: 'working' }, ws, { ephemeral: true });
    app.hub.publish(
      {
        type: 'agent.run.started',
        conversationId: conversation.id,
        agentId: agent.agent_id ?? agent.id,
        agentName: agent.name,
        agentHandle: agent.handle,
        runId: run.runId,
        trigger,
      },
      ws,
    );
    runs += 1;
    const failing = runs % 5 === 0;
    const timer = setTimeout(() => {
      timers.delete(timer);
      finish(run, author, conversation, message, failing);
    }, delay);
    timers.add(timer);
  }

  function finish(run: ActiveRun, author: MemberRow, conversation: ConversationRow, message: Message, failing: boolean): void {
    active.delete(run.runId);
    const agent = run.agent;
    const stillThere = app.db.prepare('SELECT 1 FROM conversations WHERE id = ?').get(conversation.id);
    let status = 'ok';
    let errorText: string | null = null;
    if (failing || !stillThere) {
      status = 'failed';
      errorText = stillThere ? 'The model did not answer in time.' : 'The conversation is gone.';
    } else {
      const parentId = message.parentId ?? (conversation.kind === 'channel' ? message.id : null);
      postMessage(app, agent, conversation, { bodyMd: answerFor(app, agent, author, message.bodyMd), parentId, attachments: [], clientMessageId: null });
    }
    const now = app.clock();
    app.db
      .prepare('UPDATE agent_runs SET status = ?, error_text = ?, finished_at = ?, summary = ? WHERE id = ?')
      .run(status, errorText, now, status === 'ok' ? 'Answered in the conversation.' : null, run.runId);
    const ws = { workspaceId: agent.workspace_id };
    app.hub.publish(
      {
        type: 'agent.run.finished',
        conversationId: conversation.id,
        agentId: agent.agent_id ?? agent.id,
        runId: run.runId,
        status,
        agentName: agent.name,
        agentHandle: agent.handle,
        ...(errorText ? { errors: [errorText] } : {}),
      },
      ws,
    );
    app.hub.publish({ type: 'presence.update', memberId: agent.id, status: 'online' }, ws, { ephemeral: true });
  }
}

const BOARD_INTERVAL_MS = 90_000;
/** A running demo moves at most this many cards, so a board left open for a day is still the team's. */
const BOARD_STEPS_MAX = 40;

const NEXT_STAGE: Record<string, { status: string; progress: number; say: string }> = {
  backlog: { status: 'in_progress', progress: 20, say: "Picked this up. I'll post what I find here." },
  in_progress: { status: 'review', progress: 80, say: 'Ready for review: the summary is in the description and the checks pass.' },
  review: { status: 'done', progress: 100, say: 'Review is through, closing this card.' },
};

/**
 * One step of the agents on the board: the agent card touched longest ago
 * (not blocked, not done, waiting for no other task) moves one stage on; every
 * other step the agent also comments on it. Answers whether anything moved.
 */
export function boardStep(app: FastifyInstance, step: number): boolean {
  const pick = app.db
    .prepare(
      `SELECT t.*, m.id AS agent_id FROM tasks t
         JOIN task_assignees a ON a.task_id = t.id
         JOIN members m ON m.id = a.member_id AND m.kind = 'agent' AND m.removed_at IS NULL
        WHERE t.parent_id IS NULL AND t.status IN ('backlog', 'in_progress', 'review')
          AND NOT EXISTS (SELECT 1 FROM task_links k JOIN tasks o ON o.id = k.linked_task_id
                           WHERE k.task_id = t.id AND k.kind = 'blocked_by' AND o.status <> 'done')
          AND NOT EXISTS (SELECT 1 FROM task_links k JOIN tasks o ON o.id = k.task_id
                           WHERE k.linked_task_id = t.id AND k.kind = 'blocks' AND o.status <> 'done')
        ORDER BY t.updated_at, t.id, m.handle LIMIT 1`,
    )
    .get() as (TaskRow & { agent_id: string }) | undefined;
  if (!pick) return false;
  const agent = app.db.prepare('SELECT * FROM members WHERE id = ?').get(pick.agent_id) as MemberRow;
  const next = NEXT_STAGE[pick.status]!;
  updateTask(app, agent, pick, { status: next.status, progress: Math.max(pick.progress, next.progress) });
  if (step % 2 === 0) addComment(app, agent, pick, next.say, []);
  return true;
}
