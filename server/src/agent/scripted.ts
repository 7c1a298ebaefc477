import type { FastifyInstance } from 'fastify';
import type { Message } from '@tidewren/protocol/src/api.js';
import type { AgentRunsSnapshotEvent } from '@tidewren/protocol/src/events.js';
import { newId } from '../lib/ids.js';
import { iso } from '../lib/time.js';
import type { ConversationRow } from '../services/access.js';
import { postMessage } from '../services/messages.js';
import type { MemberRow } from '../services/principal.js';

interface ActiveRun {
  runId: string;
  agent: MemberRow;
  conversationId: string;
  trigger: string;
  startedAt: number;
}

const REPLIES: readonly ((name: string, text: string) => string)[] = [
  (name) => `On it, ${name}. I'll summarise what I find in this thread.`,
  (_n, text) => `Here's my read: ${text.length > 80 ? 'there are a few moving parts' : 'this looks straightforward'}. I'd start with the smallest change and check it against the tests.`,
  (name) => `Thanks ${name}! Drafted a short plan:\n\n1. Reproduce\n2. Fix\n3. Verify with the team`,
  () => 'I checked the recent messages and nothing blocks this. Shall I open a task for it?',
  () => 'Done. I also left a note in the thread so the others can follow along.',
];

/**
 * The demo's scripted agents: an agent answers when it is mentioned or written
 * to directly, after a short pause, with run events before and after; every
 * fifth run fails, so the failure pills have something to show.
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

  app.addHook('preClose', async () => {
    for (const t of timers) clearTimeout(t);
    timers.clear();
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
      const pick = REPLIES[((message.seq ?? 0) + agent.handle.length) % REPLIES.length]!;
      const parentId = message.parentId ?? (conversation.kind === 'channel' ? message.id : null);
      postMessage(app, agent, conversation, { bodyMd: pick(author.name.split(' ')[0]!, message.bodyMd), parentId, attachments: [], clientMessageId: null });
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
