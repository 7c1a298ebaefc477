import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import type { MeAnswer, MemberDirectory, MessagePage } from '@tidewren/protocol/src/api.js';
import type { UserAnswer } from '@tidewren/protocol/src/account.js';
import { createUser } from '../src/services/accounts.js';
import { openSession } from '../src/services/principal.js';
import { call, channel, PASSWORD, post, testApp, world, type Person } from './helper.js';

const NOW = 1_750_000_000_000;
const DAY = 86_400_000;

/** Every event published while the test runs, with its audience. */
function recordEvents(app: FastifyInstance) {
  const events: { event: { type: string; [k: string]: unknown }; audience: Record<string, unknown> }[] = [];
  const publish = app.hub.publish.bind(app.hub);
  app.hub.publish = (ev, aud, o) => {
    events.push({ event: ev as (typeof events)[number]['event'], audience: aud as Record<string, unknown> });
    return publish(ev, aud, o);
  };
  return events;
}

function multipart(data: Buffer, name = 'photo.png', field = 'file') {
  const boundary = 'b0undary7f3';
  const head = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${field}"; filename="${name}"\r\nContent-Type: image/png\r\n\r\n`);
  const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
  return { payload: Buffer.concat([head, data, tail]), headers: { 'content-type': `multipart/form-data; boundary=${boundary}` } };
}

function upload(app: FastifyInstance, who: Person, data: Buffer, name?: string, field?: string) {
  const m = multipart(data, name, field);
  return app.inject({ method: 'POST', url: '/api/users/me/avatar', headers: { ...m.headers, authorization: `Bearer ${who.token}` }, payload: m.payload });
}

const PNG = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
const JPEG = Buffer.from([255, 216, 255, 224]);
const padded = (head: Buffer, size: number) => Buffer.concat([head, Buffer.alloc(Math.max(0, size - head.length), 7)]);

describe('profile', () => {
  it('changes name, handle (one leading "@" dropped) and e-mail, answers the user, and tells the members', async () => {
    const app = await testApp({ clock: () => NOW });
    const w = await world(app);
    const events = recordEvents(app);
    const res = await call(app, w.bruno, 'PATCH', '/api/users/me', { name: '  Bruno S.  ', handle: '@Bruno.S', email: 'New@Example.test' });
    expect(res.statusCode).toBe(200);
    expect((res.json() as UserAnswer).user).toMatchObject({ id: w.bruno.user.id, name: 'Bruno S.', handle: 'bruno.s', email: 'new@example.test', emailVerified: false });
    const dir = (await call(app, w.ada, 'GET', '/api/members')).json() as MemberDirectory;
    expect(dir.humans.find((h) => h.memberId === w.bruno.memberId)).toMatchObject({ name: 'Bruno S.', handle: 'bruno.s' });
    const changed = events.filter((e) => e.event.type === 'member.updated');
    expect(changed).toHaveLength(1);
    expect(changed[0]).toMatchObject({ audience: { workspaceId: w.workspaceId }, event: { workspaceId: w.workspaceId, member: { memberId: w.bruno.memberId, handle: 'bruno.s' } } });
    const mail = (await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { to: string; link: string }[] };
    expect(mail.mail.at(-1)!.to).toBe('new@example.test');
  });

  it.each([
    ['a handle taken by another person', { handle: 'chiara' }, 409, 'handle_in_use'],
    ['a handle with a space', { handle: 'two words' }, 400, 'invalid_handle'],
    ['a one-letter handle', { handle: 'x' }, 400, 'invalid_handle'],
    ['a 41-character handle', { handle: 'a'.repeat(41) }, 400, 'invalid_handle'],
    ['a handle that is not text', { handle: 7 }, 400, 'invalid_handle'],
    ['an e-mail of another account', { email: 'chiara@example.test' }, 409, 'email_in_use'],
    ['a malformed e-mail', { email: 'nobody' }, 400, 'validation'],
    ['an empty name', { name: '   ' }, 400, 'validation'],
    ['a 101-character name', { name: 'n'.repeat(101) }, 400, 'validation'],
  ])('refuses %s', async (_label, body, status, code) => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.bruno, 'PATCH', '/api/users/me', body);
    expect([res.statusCode, (res.json() as { error: string }).error]).toEqual([status, code]);
    expect(((await call(app, w.bruno, 'GET', '/api/me')).json() as MeAnswer).user).toMatchObject({ name: 'Bruno Silva', handle: 'bruno', email: 'bruno@example.test' });
  });

  it('keeps the e-mail fixed where sign-in goes through the bot platform', async () => {
    const app = await testApp();
    const w = await world(app);
    await call(app, null, 'POST', '/api/test/controls', { authConfig: { mode: 'vellicor' } });
    expect((await call(app, w.bruno, 'PATCH', '/api/users/me', { email: 'else@example.test' })).json()).toEqual({ error: 'email_managed_by_vellicor' });
    // Sending the same address back (the page sends only changed fields, but may resend) is fine.
    expect((await call(app, w.bruno, 'PATCH', '/api/users/me', { email: 'bruno@example.test', name: 'B' })).statusCode).toBe(200);
  });

  it('answers 401 without a session', async () => {
    const app = await testApp();
    for (const [method, url] of [['PATCH', '/api/users/me'], ['POST', '/api/users/me/avatar'], ['DELETE', '/api/users/me/avatar'], ['POST', '/api/auth/change-password'], ['POST', '/api/account/delete']] as const) {
      expect((await call(app, null, method, url, {})).statusCode).toBe(401);
    }
  });
});

describe('status', () => {
  const family = '👨‍👩‍👧‍👦'; // 7 code points
  it.each([
    ['100 astral emoji as text', { statusEmoji: null, statusText: '😀'.repeat(100) }, 200],
    ['101 code points of text', { statusText: '😀'.repeat(101) }, 'invalid_status'],
    ['a family emoji of 7 code points', { statusEmoji: family, statusText: 'Home' }, 200],
    ['two emoji separated by a space', { statusEmoji: '🌴 🏠', statusText: 'x' }, 'invalid_status'],
    ['33 code points of emoji', { statusEmoji: '🙂'.repeat(33) }, 'invalid_status'],
    ['a line break in the text', { statusText: 'out\nsick' }, 'invalid_status'],
    ['a paragraph separator in the text', { statusText: 'out\u2029sick' }, 'invalid_status'],
    ['an expiry in the past', { statusText: 'x', statusExpiresAt: new Date(NOW - 1000).toISOString() }, 'invalid_status_expiry'],
    ['an expiry 365 days ahead', { statusText: 'x', statusExpiresAt: new Date(NOW + 365 * DAY).toISOString() }, 200],
    ['an expiry 365 days and a second ahead', { statusText: 'x', statusExpiresAt: new Date(NOW + 365 * DAY + 1000).toISOString() }, 'invalid_status_expiry'],
    ['an expiry that is not a time', { statusText: 'x', statusExpiresAt: 'tomorrow' }, 'invalid_status_expiry'],
    ['an emoji that is not text', { statusEmoji: 5 }, 'invalid_status'],
  ])('%s', async (_label, body, expected) => {
    const app = await testApp({ clock: () => NOW });
    const w = await world(app);
    const res = await call(app, w.ada, 'PATCH', '/api/users/me', body);
    if (expected === 200) expect(res.statusCode).toBe(200);
    else expect([res.statusCode, res.json()]).toEqual([400, { error: expected }]);
  });

  it('sets, reads back, clears with three nulls, and clears when emoji and text are empty whatever the expiry', async () => {
    const app = await testApp({ clock: () => NOW });
    const w = await world(app);
    const expires = new Date(NOW + 3600_000).toISOString();
    const set = (await call(app, w.ada, 'PATCH', '/api/users/me', { statusEmoji: ' 📅 ', statusText: ' In a meeting ', statusExpiresAt: expires })).json() as UserAnswer;
    expect(set.user).toMatchObject({ statusEmoji: '📅', statusText: 'In a meeting', statusExpiresAt: expires });
    const dir = (await call(app, w.bruno, 'GET', '/api/members')).json() as MemberDirectory;
    expect(dir.humans.find((h) => h.memberId === w.ada.memberId)).toMatchObject({ statusEmoji: '📅', statusText: 'In a meeting' });
    const cleared = (await call(app, w.ada, 'PATCH', '/api/users/me', { statusEmoji: null, statusText: null, statusExpiresAt: null })).json() as UserAnswer;
    expect(cleared.user).toMatchObject({ statusEmoji: null, statusText: null, statusExpiresAt: null });
    const empty = (await call(app, w.ada, 'PATCH', '/api/users/me', { statusEmoji: '', statusText: '  ', statusExpiresAt: expires })).json() as UserAnswer;
    expect(empty.user).toMatchObject({ statusEmoji: null, statusText: null, statusExpiresAt: null });
  });

  it('reads an expired status as none, and the sweep clears it and tells the members', async () => {
    let now = NOW;
    const app = await testApp({ clock: () => now });
    const w = await world(app);
    await call(app, w.ada, 'PATCH', '/api/users/me', { statusEmoji: '🚌', statusText: 'Commuting', statusExpiresAt: new Date(NOW + 60_000).toISOString() });
    now += 61_000;
    const events = recordEvents(app);
    expect(((await call(app, w.ada, 'GET', '/api/me')).json() as MeAnswer).user).toMatchObject({ statusEmoji: null, statusText: null, statusExpiresAt: null });
    // Other members' lists read it as none too, before any sweep has run.
    const dir = (await call(app, w.bruno, 'GET', '/api/members')).json() as MemberDirectory;
    expect(dir.humans.find((h) => h.memberId === w.ada.memberId)).toMatchObject({ statusEmoji: null, statusText: null, statusExpiresAt: null });
    const { clearExpiredStatuses } = await import('../src/services/profile.js');
    expect(clearExpiredStatuses(app)).toBe(1);
    expect(events.map((e) => e.event.type)).toEqual(['member.updated']);
    expect(events[0]!.event.member).toMatchObject({ memberId: w.ada.memberId, statusEmoji: null });
    // A new text after expiry starts from no status (the old expiry does not linger).
    expect((await call(app, w.ada, 'PATCH', '/api/users/me', { statusText: 'Back' })).json()).toMatchObject({ user: { statusText: 'Back', statusEmoji: null, statusExpiresAt: null } });
  });
});

describe('profile photo', () => {
  it.each([
    ['a 2 MiB PNG', padded(PNG, 2_097_152), 'a.png', 200, 'image/png'],
    ['JPEG bytes named .png', padded(JPEG, 64), 'photo.png', 200, 'image/jpeg'],
    ['a GIF', padded(Buffer.from('GIF89a'), 32), 'x.gif', 200, 'image/gif'],
    ['a WebP', padded(Buffer.concat([Buffer.from('RIFF'), Buffer.alloc(4), Buffer.from('WEBP')]), 40), 'x.webp', 200, 'image/webp'],
    ['a text file named .png', Buffer.from('just some words, not a picture'), 'notes.png', 400, 'invalid_avatar'],
    ['an empty file', Buffer.alloc(0), 'empty.png', 400, 'invalid_avatar'],
    ['a PNG of 2 MiB and one byte', padded(PNG, 2_097_153), 'big.png', 413, 'file_too_large'],
  ])('%s', async (_label, data, name, status, type) => {
    const app = await testApp();
    const w = await world(app);
    const res = await upload(app, w.ada, data, name);
    expect(res.statusCode).toBe(status);
    if (status !== 200) {
      expect(res.json()).toEqual({ error: type });
      return;
    }
    const url = (res.json() as UserAnswer).user.avatarUrl!;
    expect(url).toMatch(/^\/api\/avatars\/[A-Za-z0-9_-]{24}$/);
    const img = await app.inject({ method: 'GET', url });
    expect([img.statusCode, img.headers['content-type'], img.rawPayload.length]).toEqual([200, type, data.length]);
    expect(img.headers['x-content-type-options']).toBe('nosniff');
  });

  it('answers no_file for another field, replaces and removes the photo', async () => {
    const app = await testApp();
    const w = await world(app);
    expect((await upload(app, w.ada, padded(PNG, 20), 'a.png', 'picture')).json()).toEqual({ error: 'no_file' });
    const first = ((await upload(app, w.ada, padded(PNG, 20))).json() as UserAnswer).user.avatarUrl!;
    const second = ((await upload(app, w.ada, padded(JPEG, 20))).json() as UserAnswer).user.avatarUrl!;
    expect(second).not.toBe(first);
    expect((await app.inject({ method: 'GET', url: first })).statusCode).toBe(404);
    expect(((await call(app, w.ada, 'GET', '/api/me')).json() as MeAnswer).user.avatarUrl).toBe(second);
    const dir = (await call(app, w.bruno, 'GET', '/api/members')).json() as MemberDirectory;
    expect(dir.humans.find((h) => h.memberId === w.ada.memberId)?.avatarUrl).toBe(second);
    const removed = (await call(app, w.ada, 'DELETE', '/api/users/me/avatar')).json() as UserAnswer;
    expect(removed.user.avatarUrl).toBeNull();
    expect((await app.inject({ method: 'GET', url: second })).statusCode).toBe(404);
  });
});

describe('password change', () => {
  it('checks the current password and the new length, keeps this session and ends the others', async () => {
    const app = await testApp();
    const w = await world(app);
    const other = ((await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password: PASSWORD, session: 'token' })).json() as { sessionToken: string }).sessionToken;
    const change = (body: unknown) => call(app, w.ada, 'POST', '/api/auth/change-password', body);
    expect((await change({ currentPassword: 'wrong one!', newPassword: 'a new secret' })).json()).toEqual({ error: 'wrong_password' });
    expect((await change({ currentPassword: PASSWORD, newPassword: 'short77' })).json()).toEqual({ error: 'validation', detail: 'newPassword' });
    expect((await change({ currentPassword: PASSWORD })).json()).toEqual({ error: 'validation', detail: 'newPassword' });
    expect((await change({ currentPassword: PASSWORD, newPassword: 'a new secret' })).statusCode).toBe(204);
    expect((await call(app, w.ada, 'GET', '/api/me')).statusCode).toBe(200);
    expect((await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${other}` } })).statusCode).toBe(401);
    expect((await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.test', password: 'a new secret', session: 'token' })).statusCode).toBe(200);
  });
});

describe('account deletion', () => {
  it('refuses a wrong password with 403 and keeps the account', async () => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.bruno, 'POST', '/api/account/delete', { password: 'not it at all' });
    expect([res.statusCode, res.json()]).toEqual([403, { error: 'invalid_password' }]);
    expect((await call(app, w.bruno, 'GET', '/api/me')).statusCode).toBe(200);
  });

  it('refuses the last admin of a team others use, listing the team, and keeps the user signed in', async () => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.ada, 'POST', '/api/account/delete', { password: PASSWORD });
    expect([res.statusCode, res.json()]).toEqual([409, { error: 'admin_required', workspaces: [{ id: w.workspaceId, name: 'Harbor' }] }]);
    expect((await call(app, w.ada, 'GET', '/api/me')).statusCode).toBe(200);
  });

  it('erases the messages in teams others keep, removes teams where nobody else is, ends the sessions and tells the members', async () => {
    const app = await testApp();
    const w = await world(app);
    const id = await channel(app, w.ada, 'room', [w.bruno, w.chiara]);
    const erased = await post(app, w.bruno, id, 'my words to erase');
    await post(app, w.chiara, id, 'stays');
    const solo = (await call(app, w.bruno, 'POST', '/api/workspaces', { name: 'Bruno alone' })).json() as { id: string };
    const events = recordEvents(app);
    expect((await call(app, w.bruno, 'POST', '/api/account/delete', { password: PASSWORD })).statusCode).toBe(204);
    expect((await call(app, w.bruno, 'GET', '/api/me')).statusCode).toBe(401);
    expect((await call(app, null, 'POST', '/api/auth/login', { email: 'bruno@example.test', password: PASSWORD })).json()).toEqual({ error: 'invalid_credentials' });
    const page = (await call(app, w.chiara, 'GET', `/api/conversations/${id}/messages`)).json() as MessagePage;
    expect(page.messages.map((m) => m.bodyMd)).toEqual(['stays']);
    expect(app.db.prepare('SELECT body_md, deleted_at IS NOT NULL AS gone FROM messages WHERE id = ?').get(erased.id)).toEqual({ body_md: '', gone: 1 });
    const dir = (await call(app, w.chiara, 'GET', '/api/members')).json() as MemberDirectory;
    expect(dir.humans.map((h) => h.handle)).toEqual(['ada', 'chiara']);
    expect(app.db.prepare('SELECT COUNT(*) FROM workspaces WHERE id = ?').pluck().get(solo.id)).toBe(0);
    expect(app.db.prepare('SELECT name, user_id FROM members WHERE id = ?').get(w.bruno.memberId)).toEqual({ name: 'Deleted user', user_id: null });
    expect(events.map((e) => e.event.type)).toEqual(expect.arrayContaining(['message.deleted', 'conversation.updated', 'member.removed']));
    expect(events.find((e) => e.event.type === 'member.removed')).toMatchObject({ audience: { workspaceId: w.workspaceId }, event: { memberId: w.bruno.memberId } });
  });

  it('refuses while a team that would go with the account pays for a plan, then goes ahead once it is cancelled', async () => {
    const app = await testApp();
    const w = await world(app);
    const solo = (await call(app, w.bruno, 'POST', '/api/workspaces', { name: 'Bruno alone' })).json() as { id: string };
    const page = async (path: string, body: unknown, action: string) => {
      const res = await call(app, w.bruno, 'POST', path, body, { host: '127.0.0.1:8787' });
      expect(res.statusCode).toBe(200);
      const url = new URL((res.json() as { url: string }).url);
      const done = await app.inject({ method: 'POST', url: url.pathname, payload: `action=${action}`, headers: { 'content-type': 'application/x-www-form-urlencoded' } });
      expect(done.statusCode).toBe(303);
    };
    // A trial without a plan holds nothing back; a plan bought for a later start already does.
    await page('/api/billing/checkout', { teamId: solo.id, startNow: false }, 'pay');
    const refused = await call(app, w.bruno, 'POST', '/api/account/delete', { password: PASSWORD });
    expect([refused.statusCode, refused.json()]).toEqual([409, { error: 'billing_active', workspaces: [{ id: solo.id, name: 'Bruno alone' }] }]);
    expect((await call(app, w.bruno, 'GET', '/api/me')).statusCode).toBe(200);
    await page('/api/billing/portal', { teamId: solo.id }, 'cancel');
    expect((await call(app, w.bruno, 'POST', '/api/account/delete', { password: PASSWORD })).statusCode).toBe(204);
    expect(app.db.prepare('SELECT COUNT(*) FROM billing_accounts WHERE workspace_id = ?').pluck().get(solo.id)).toBe(0);
  });

  it('does not hold the deletion back for the plan of a team that others keep', async () => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.ada, 'POST', '/api/billing/checkout', { teamId: w.workspaceId, startNow: true }, { host: '127.0.0.1:8787' });
    const url = new URL((res.json() as { url: string }).url);
    await app.inject({ method: 'POST', url: url.pathname, payload: 'action=pay', headers: { 'content-type': 'application/x-www-form-urlencoded' } });
    expect((await call(app, w.ada, 'GET', `/api/billing/status?teamId=${w.workspaceId}`)).json()).toMatchObject({ chat: { state: 'active' } });
    expect((await call(app, w.bruno, 'POST', '/api/account/delete', { password: PASSWORD })).statusCode).toBe(204);
  });

  it('refuses while the user owns linked bots in a team, then goes ahead once they are gone', async () => {
    const app = await testApp();
    const w = await world(app);
    const hasLinkedBots = app.db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'linked_bots'").get();
    if (!hasLinkedBots) return;
    const agent = 'mem_agentbruno01';
    app.db
      .prepare("INSERT INTO members (id, workspace_id, kind, role, name, handle, avatar_color, created_at) VALUES (?, ?, 'agent', 'member', 'Helper', 'helper', '#000', 1)")
      .run(agent, w.workspaceId);
    app.db
      .prepare("INSERT INTO linked_bots (agent_member_id, workspace_id, owner_user_id, computer_id, bot_id, linked_at) VALUES (?, ?, ?, 'pc', 'bot1', 1)")
      .run(agent, w.workspaceId, w.bruno.user.id);
    expect((await call(app, w.bruno, 'POST', '/api/account/delete', { password: PASSWORD })).json()).toEqual({
      error: 'agents_present',
      workspaces: [{ id: w.workspaceId, name: 'Harbor' }],
    });
    app.db.prepare('UPDATE linked_bots SET unlinked_at = 2').run();
    expect((await call(app, w.bruno, 'POST', '/api/account/delete', { password: PASSWORD })).statusCode).toBe(204);
  });
});

describe('an account without a password of its own (provider sign-in)', () => {
  async function providerPerson(app: FastifyInstance): Promise<Person> {
    const user = await createUser(app, { email: 'Lea@Example.test', name: 'Lea', handle: 'lea', password: null, verified: true });
    return { user, memberId: '', token: openSession(app.db, user.id, 'token', app.clock()) };
  }

  it('says so in the user record, sets a first password without a current one, and then asks for it like any other', async () => {
    const app = await testApp();
    const lea = await providerPerson(app);
    expect(((await call(app, lea, 'GET', '/api/me')).json() as MeAnswer).user.hasPassword).toBe(false);
    expect((await call(app, lea, 'POST', '/api/auth/change-password', { newPassword: 'short' })).statusCode).toBe(400);
    expect((await call(app, lea, 'POST', '/api/auth/change-password', { newPassword: 'a first secret' })).statusCode).toBe(204);
    expect(((await call(app, lea, 'GET', '/api/me')).json() as MeAnswer).user.hasPassword).toBe(true);
    expect((await call(app, null, 'POST', '/api/auth/login', { email: 'lea@example.test', password: 'a first secret', session: 'token' })).statusCode).toBe(200);
    const again = await call(app, lea, 'POST', '/api/auth/change-password', { newPassword: 'a second secret' });
    expect([again.statusCode, again.json()]).toEqual([403, { error: 'wrong_password' }]);
  });

  it.each([
    ['nothing typed', {}, 403],
    ['another address', { confirmEmail: 'someone@example.test' }, 403],
    ['a password instead', { password: 'whatever it is' }, 403],
    ['its own address, in any case and with spaces', { confirmEmail: '  lea@EXAMPLE.test ' }, 204],
  ])('answers a deletion confirmed by %s with %s', async (_what, body, status) => {
    const app = await testApp();
    const lea = await providerPerson(app);
    const res = await call(app, lea, 'POST', '/api/account/delete', body);
    expect(res.statusCode).toBe(status);
    if (status === 403) expect(res.json()).toEqual({ error: 'invalid_confirmation' });
    expect((await call(app, lea, 'GET', '/api/me')).statusCode).toBe(status === 204 ? 401 : 200);
  });

  it('still asks an account with a password for the password, not a typed address', async () => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.bruno, 'POST', '/api/account/delete', { confirmEmail: 'bruno@example.test' });
    expect([res.statusCode, res.json()]).toEqual([403, { error: 'invalid_password' }]);
  });
});
