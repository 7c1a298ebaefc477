import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import type { ConversationList, MeAnswer } from '@tidewren/protocol/src/api.js';
import type { WorkspaceMembersAnswer } from '@tidewren/protocol/src/account.js';
import { call, channel, testApp, world } from './helper.js';

function recordEvents(app: FastifyInstance) {
  const events: { event: { type: string; [k: string]: unknown }; audience: Record<string, unknown> }[] = [];
  const publish = app.hub.publish.bind(app.hub);
  app.hub.publish = (ev, aud, o) => {
    events.push({ event: ev as (typeof events)[number]['event'], audience: aud as Record<string, unknown> });
    return publish(ev, aud, o);
  };
  return events;
}

describe('new team', () => {
  it('creates a team of 100 characters with a general channel, makes it current, and refuses 101', async () => {
    const app = await testApp();
    const w = await world(app);
    const name = 'N'.repeat(100);
    const res = await call(app, w.bruno, 'POST', '/api/workspaces', { name: `  ${name}  ` });
    expect(res.statusCode).toBe(200);
    const { id } = res.json() as { id: string };
    const me = (await call(app, w.bruno, 'GET', '/api/me')).json() as MeAnswer;
    expect(me.workspaceId).toBe(id);
    expect(me.workspaces.find((x) => x.id === id)).toMatchObject({ name, role: 'admin', mission: null, budgetUsdMonth: null });
    const list = (await call(app, w.bruno, 'GET', '/api/conversations')).json() as ConversationList;
    expect(list.conversations.map((c) => [c.kind, c.name])).toEqual([['channel', 'general']]);
    expect((await call(app, w.bruno, 'POST', '/api/workspaces', { name: 'N'.repeat(101) })).json()).toEqual({ error: 'validation', detail: 'name' });
    expect((await call(app, w.bruno, 'POST', '/api/workspaces', { name: '   ' })).json()).toEqual({ error: 'validation', detail: 'name' });
  });
});

describe('workspace settings', () => {
  it.each([
    ['a mission', { mission: '  We build boats.  ' }, { mission: 'We build boats.', budgetUsdMonth: null }],
    ['a mission of 2000 characters', { mission: 'm'.repeat(2000) }, { mission: 'm'.repeat(2000), budgetUsdMonth: null }],
    ['an emptied mission', { mission: '' }, { mission: null, budgetUsdMonth: null }],
    ['a budget of 0', { budgetUsdMonth: 0 }, { mission: null, budgetUsdMonth: 0 }],
    ['a budget of 12.5', { budgetUsdMonth: 12.5 }, { mission: null, budgetUsdMonth: 12.5 }],
    ['an unlimited budget', { budgetUsdMonth: null }, { mission: null, budgetUsdMonth: null }],
  ])('saves %s for admins and tells the workspace', async (_label, body, stored) => {
    const app = await testApp();
    const w = await world(app);
    const events = recordEvents(app);
    expect((await call(app, w.ada, 'PATCH', `/api/workspaces/${w.workspaceId}`, body)).statusCode).toBe(204);
    const me = (await call(app, w.bruno, 'GET', '/api/me')).json() as MeAnswer;
    expect(me.workspaces[0]).toMatchObject(stored);
    expect(events).toEqual([{ event: { type: 'workspace.updated', workspaceId: w.workspaceId, ...stored }, audience: { workspaceId: w.workspaceId } }]);
  });

  it.each([
    ['a member', 'bruno', { mission: 'x' }, 403, { error: 'admin_only' }],
    ['another team', 'zed', { mission: 'x' }, 404, { error: 'not_found' }],
    ['a mission of 2001 characters', 'ada', { mission: 'm'.repeat(2001) }, 400, { error: 'validation', detail: 'mission' }],
    ['a negative budget', 'ada', { budgetUsdMonth: -1 }, 400, { error: 'validation', detail: 'budgetUsdMonth' }],
    ['a budget that is text', 'ada', { budgetUsdMonth: '12' }, 400, { error: 'validation', detail: 'budgetUsdMonth' }],
    ['an empty body', 'ada', {}, 400, { error: 'validation', detail: 'body' }],
  ] as const)('refuses %s', async (_label, who, body, status, answer) => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w[who], 'PATCH', `/api/workspaces/${w.workspaceId}`, body);
    expect([res.statusCode, res.json()]).toEqual([status, answer]);
  });
});

describe('members admin', () => {
  it('lists people with their roles for members, and nothing for another team', async () => {
    const app = await testApp();
    const w = await world(app);
    const list = (await call(app, w.bruno, 'GET', `/api/workspaces/${w.workspaceId}/members`)).json() as WorkspaceMembersAnswer;
    expect(list.members).toEqual([
      { userId: w.ada.user.id, memberId: w.ada.memberId, role: 'admin' },
      { userId: w.bruno.user.id, memberId: w.bruno.memberId, role: 'member' },
      { userId: w.chiara.user.id, memberId: w.chiara.memberId, role: 'member' },
    ]);
    expect((await call(app, w.zed, 'GET', `/api/workspaces/${w.workspaceId}/members`)).statusCode).toBe(404);
  });

  it('promotes and demotes, keeps the last admin, and tells the workspace', async () => {
    const app = await testApp();
    const w = await world(app);
    const role = (who: typeof w.ada, userId: string, r: unknown) => call(app, who, 'PATCH', `/api/workspaces/${w.workspaceId}/members/${userId}`, { role: r });
    expect((await role(w.ada, w.ada.user.id, 'member')).json()).toEqual({ error: 'last_admin' });
    expect((await role(w.bruno, w.chiara.user.id, 'admin')).json()).toEqual({ error: 'admin_only' });
    expect((await role(w.ada, w.zed.user.id, 'admin')).json()).toEqual({ error: 'member_not_found' });
    expect((await role(w.ada, w.bruno.user.id, 'owner')).json()).toEqual({ error: 'validation', detail: 'role' });
    const events = recordEvents(app);
    expect((await role(w.ada, w.bruno.user.id, 'admin')).statusCode).toBe(204);
    expect(events).toEqual([{ event: expect.objectContaining({ type: 'member.updated', member: expect.objectContaining({ memberId: w.bruno.memberId, role: 'admin' }) }), audience: { workspaceId: w.workspaceId } }]);
    // With two admins, one may step down.
    expect((await role(w.ada, w.ada.user.id, 'member')).statusCode).toBe(204);
    expect(((await call(app, w.ada, 'GET', '/api/me')).json() as MeAnswer).workspaces[0]!.role).toBe('member');
  });

  it('removes a member: they lose the team and its channels, get told, and the others are told', async () => {
    const app = await testApp();
    const w = await world(app);
    const room = await channel(app, w.ada, 'room', [w.bruno]);
    const remove = (who: typeof w.ada, userId: string) => call(app, who, 'DELETE', `/api/workspaces/${w.workspaceId}/members/${userId}`);
    expect((await remove(w.bruno, w.chiara.user.id)).json()).toEqual({ error: 'admin_only' });
    expect((await remove(w.ada, w.ada.user.id)).json()).toEqual({ error: 'cannot_remove_self' });
    expect((await remove(w.ada, 'u_nobody')).json()).toEqual({ error: 'member_not_found' });
    const events = recordEvents(app);
    expect((await remove(w.ada, w.bruno.user.id)).statusCode).toBe(204);
    expect(events.map((e) => [e.event.type, e.audience])).toEqual([
      ['membership.revoked', { memberIds: [w.bruno.memberId] }],
      ['conversation.updated', { conversationId: room }],
      ['member.removed', { workspaceId: w.workspaceId }],
    ]);
    expect((await call(app, w.bruno, 'GET', '/api/conversations')).json()).toEqual({ error: 'no_workspace_selected' });
    expect((await call(app, w.ada, 'GET', `/api/conversations/${room}`)).json()).toMatchObject({ members: [{ memberId: w.ada.memberId }] });
    expect((await remove(w.ada, w.bruno.user.id)).json()).toEqual({ error: 'member_not_found' });
  });
});
