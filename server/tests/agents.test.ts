import { describe, expect, it } from 'vitest';
import type { Message, MessagePage } from '@tidewren/protocol/src/api.js';
import { buildApp } from '../src/app.js';
import { call, channel, post, testApp } from './helper.js';
import type { FastifyInstance } from 'fastify';

async function waitUntil(check: () => boolean, ms = 20_000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 10));
  }
}

describe('scripted agents', () => {
  it('answer a mention in the thread, with run events around the answer, and fail every fifth run', async () => {
    const app: FastifyInstance = await testApp({ seed: 'demo', agentDelayMs: 5 });
    const login = (await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.com', password: 'tidewren-demo', session: 'token' })).json() as { sessionToken: string };
    const ada = { token: login.sessionToken } as Parameters<typeof post>[1];
    const events: { type: string; status?: string; errors?: string[] }[] = [];
    const publish = app.hub.publish.bind(app.hub);
    app.hub.publish = (ev, aud, o) => {
      events.push(ev as (typeof events)[number]);
      return publish(ev, aud, o);
    };
    const id = await channel(app, ada, 'agents-test');
    const scout = app.db.prepare("SELECT id FROM members WHERE handle = 'scout'").pluck().get() as string;
    await call(app, ada, 'POST', `/api/conversations/${id}/members`, { memberIds: [scout] });
    const asked = [];
    for (let i = 0; i < 5; i++) asked.push(await post(app, ada, id, `@scout question ${i}`));
    await waitUntil(() => events.filter((e) => e.type === 'agent.run.finished').length === 5);
    expect(events.filter((e) => e.type === 'agent.run.started')).toHaveLength(5);
    const finished = events.filter((e) => e.type === 'agent.run.finished');
    expect(finished.map((e) => e.status).sort()).toEqual(['failed', 'ok', 'ok', 'ok', 'ok']);
    expect(finished.find((e) => e.status === 'failed')!.errors).toHaveLength(1);
    const thread = (await call(app, ada, 'GET', `/api/conversations/${id}/messages?parent_id=${asked[0]!.id}&limit=50`)).json() as MessagePage;
    expect(thread.messages).toHaveLength(1);
    expect(thread.messages[0]!.memberId).toBe(scout);
    // Messages without a mention get no answer. The agents decide while the message is stored, so a run
    // would have started by the time the post has answered.
    const before = events.length;
    await post(app, ada, id, 'no agents here');
    expect(events.slice(before).map((e) => e.type)).toEqual(['message.new']);
  });

  it('answers what it was asked: a greeting, the board, a card, your cards, help, thanks, or says what it can do', async () => {
    const app: FastifyInstance = await testApp({ seed: 'demo', agentDelayMs: 1 });
    const login = (await call(app, null, 'POST', '/api/auth/login', { email: 'bruno@example.com', password: 'tidewren-demo', session: 'token' })).json() as { sessionToken: string };
    const bruno = { token: login.sessionToken } as Parameters<typeof post>[1];
    const scout = app.db.prepare("SELECT id FROM members WHERE handle = 'scout'").pluck().get() as string;
    const brunoId = app.db.prepare("SELECT id FROM members WHERE handle = 'bruno'").pluck().get() as string;
    const dm = (await call(app, bruno, 'POST', '/api/conversations', { kind: 'dm', memberIds: [scout] })).json() as { id: string };
    // Each run ends with "agent.run.finished"; an answer comes as the agent's "message.new" before it.
    let answer: Message | null = null;
    let done: ((status: string) => void) | null = null;
    const publish = app.hub.publish.bind(app.hub);
    app.hub.publish = (ev, aud, o) => {
      const e = ev as { type: string; message?: Message; status?: string };
      if (e.type === 'message.new' && e.message?.memberId === scout) answer = e.message;
      const out = publish(ev, aud, o);
      if (e.type === 'agent.run.finished') done?.(e.status!);
      return out;
    };
    const ask = async (text: string): Promise<string> => {
      // Every fifth run of the demo fails on purpose; the question is asked again.
      for (;;) {
        answer = null;
        const finished = new Promise<string>((resolve) => (done = resolve));
        await post(app, bruno, dm.id, text);
        if ((await finished) === 'ok') return (answer as Message | null)?.bodyMd ?? '';
      }
    };
    const open = app.db
      .prepare("SELECT status, COUNT(*) AS n FROM tasks WHERE parent_id IS NULL AND status <> 'done' GROUP BY status")
      .all() as { status: string; n: number }[];
    const count = (status: string) => open.find((r) => r.status === status)?.n ?? 0;
    const mine = app.db
      .prepare("SELECT t.title FROM tasks t JOIN task_assignees a ON a.task_id = t.id WHERE a.member_id = ? AND t.parent_id IS NULL AND t.status <> 'done'")
      .pluck()
      .all(brunoId) as string[];
    expect(mine.length).toBeGreaterThan(1);

    const cases: [string, (a: string) => void][] = [
      ['Hi Scout!', (a) => expect(a).toMatch(/^(Hi|Hello|Hey) Bruno\b/)],
      [
        'How is the board looking?',
        (a) => {
          expect(a).toContain(`${count('in_progress')} in progress`);
          expect(a).toContain(`${count('review')} in review`);
          expect(a).toContain(`${count('blocked')} blocked`);
        },
      ],
      ['What is the status of the flaky search test?', (a) => expect(a).toMatch(/"Flaky search test" is blocked\b.*Bruno Silva/s)],
      [
        'What is on my plate?',
        (a) => {
          for (const title of mine) expect(a).toContain(title);
        },
      ],
      ['help', (a) => expect(a).toMatch(/board/i)],
      ['Thanks a lot', (a) => expect(a).toMatch(/^You're welcome, Bruno\b/)],
      ['What is the capital of the moon?', (a) => expect(a).toMatch(/not sure/i)],
    ];
    const said: string[] = [];
    for (const [question, check] of cases) {
      const a = await ask(question);
      check(a);
      said.push(a);
    }
    // Seven questions, seven different answers.
    expect(new Set(said).size).toBe(cases.length);
    // A mention in a channel is answered for the text around the handle.
    const general = app.db.prepare("SELECT id FROM conversations WHERE name = 'general'").pluck().get() as string;
    answer = null;
    const finished = new Promise<string>((resolve) => (done = resolve));
    const asked = await post(app, bruno, general, 'hello @scout');
    expect(await finished).toBe('ok');
    expect((answer as Message | null)).toMatchObject({ parentId: asked.id, bodyMd: expect.stringMatching(/^(Hi|Hello|Hey) Bruno\b/) });
  });

  it('seeds the demo workspace once', async () => {
    const app = await buildApp({ dbPath: ':memory:', seed: 'demo', agentDelayMs: -1, pingIntervalMs: 0 });
    try {
      const count = (sql: string) => app.db.prepare(sql).pluck().get() as number;
      // The demo team; the demo also holds other customer teams and the operator's account.
      const demo = "(SELECT id FROM workspaces WHERE handle = 'harbor')";
      expect(count(`SELECT COUNT(*) FROM members WHERE kind = 'user' AND workspace_id = ${demo}`)).toBe(6);
      expect(count(`SELECT COUNT(*) FROM members WHERE kind = 'agent' AND workspace_id = ${demo}`)).toBe(2);
      expect(count(`SELECT COUNT(*) FROM conversations WHERE kind = 'channel' AND workspace_id = ${demo}`)).toBe(5);
      expect(count('SELECT COUNT(*) FROM messages')).toBeGreaterThan(250);
      expect(count('SELECT COUNT(*) FROM messages WHERE parent_id IS NOT NULL')).toBeGreaterThan(10);
      expect(count('SELECT COUNT(*) FROM reactions')).toBeGreaterThan(20);
      expect(count('SELECT COUNT(*) FROM messages WHERE pinned_at IS NOT NULL')).toBeGreaterThan(0);
      expect(count('SELECT COUNT(*) FROM message_files')).toBeGreaterThan(0);
      expect(count("SELECT COUNT(*) FROM messages WHERE body_md LIKE '%```image-cards%'")).toBe(1);
    } finally {
      await app.close();
    }
  });
});
