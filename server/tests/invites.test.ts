import type { FastifyInstance } from 'fastify';
import { describe, expect, it } from 'vitest';
import type { ConversationList, MeAnswer } from '@tidewren/protocol/src/api.js';
import type { EmailInviteAnswer, InvitationAnswer, InviteLinkCreated, InviteLinkList, PendingInviteList } from '@tidewren/protocol/src/account.js';
import { createUser } from '../src/services/accounts.js';
import { openSession } from '../src/services/principal.js';
import { call, channel, testApp, world, type Person } from './helper.js';

const NOW = 1_750_000_000_000;
const WEEK = 7 * 86_400_000;
const tokenOf = (url: string) => url.split('/invite/')[1]!;

async function stranger(app: FastifyInstance, handle: string, verified = true): Promise<Person> {
  const user = await createUser(app, { email: `${handle}@example.test`, name: handle, handle, password: 'long password', verified });
  return { user, memberId: '', token: openSession(app.db, user.id, 'token', app.clock()) };
}

describe('invite links', () => {
  it('makes a 7-day link for admins, lists it, and revokes it', async () => {
    const app = await testApp({ clock: () => NOW, publicOrigin: 'http://127.0.0.1:9000' });
    const w = await world(app);
    const made = (await call(app, w.ada, 'POST', '/api/auth/invite-links', {}, { host: '127.0.0.1:9000' })).json() as InviteLinkCreated;
    expect(made.inviteUrl).toMatch(/^http:\/\/127\.0\.0\.1:9000\/invite\/[A-Za-z0-9_-]{32}$/);
    expect(made.expiresAt).toBe(new Date(NOW + WEEK).toISOString());
    const list = (await call(app, w.ada, 'GET', '/api/auth/invite-links')).json() as InviteLinkList;
    expect(list.links).toEqual([{ id: made.inviteLinkId, expiresAt: made.expiresAt, revokedAt: null }]);
    expect((await call(app, w.zed, 'DELETE', `/api/auth/invite-links/${made.inviteLinkId}`)).statusCode).toBe(404);
    expect((await call(app, w.ada, 'DELETE', `/api/auth/invite-links/${made.inviteLinkId}`)).statusCode).toBe(204);
    expect(((await call(app, w.ada, 'GET', '/api/auth/invite-links')).json() as InviteLinkList).links[0]!.revokedAt).toBe(new Date(NOW).toISOString());
    expect((await call(app, null, 'GET', `/api/invite/${tokenOf(made.inviteUrl)}`)).json()).toEqual({ error: 'not_found' });
  });

  it.each([
    ['GET', '/api/auth/invite-links'],
    ['POST', '/api/auth/invite-links'],
    ['GET', '/api/auth/invites'],
    ['POST', '/api/auth/invite'],
  ] as const)('%s %s is for admins only', async (method, url) => {
    const app = await testApp();
    const w = await world(app);
    expect((await call(app, w.bruno, method, url, method === 'POST' ? { email: 'x@example.test' } : undefined)).json()).toEqual({ error: 'admin_only' });
  });

  it('refuses links when the server has them switched off', async () => {
    const app = await testApp();
    const w = await world(app);
    const made = (await call(app, w.ada, 'POST', '/api/auth/invite-links', {})).json() as InviteLinkCreated;
    await call(app, null, 'POST', '/api/test/controls', { authConfig: { inviteLinks: false } });
    expect((await call(app, w.ada, 'POST', '/api/auth/invite-links', {})).json()).toEqual({ error: 'invite_links_disabled' });
    expect((await call(app, null, 'GET', `/api/invite/${tokenOf(made.inviteUrl)}`)).json()).toEqual({ error: 'invite_links_disabled' });
  });
});

describe('the invitation as each viewer sees it', () => {
  it('answers every state the invitation page reads', async () => {
    let now = NOW;
    const app = await testApp({ clock: () => now });
    const w = await world(app);
    const link = tokenOf(((await call(app, w.ada, 'POST', '/api/auth/invite-links', {})).json() as InviteLinkCreated).inviteUrl);
    const mail = tokenOf(((await call(app, w.ada, 'POST', '/api/auth/invite', { email: ' Dana@Example.test ' })).json() as EmailInviteAnswer).inviteUrl);
    const dana = await stranger(app, 'dana');
    const erin = await stranger(app, 'erin');
    const read = async (token: string, who: Person | null) => {
      const res = await call(app, who, 'GET', `/api/invite/${token}`);
      return [res.statusCode, res.json()];
    };
    const team = { id: w.workspaceId, name: 'Harbor', handle: 'harbor' };
    expect(await read(link, null)).toEqual([200, { kind: 'link', workspace: team, emailHint: null, viewer: null }]);
    expect(await read(link, w.bruno)).toEqual([200, { kind: 'link', workspace: team, emailHint: null, viewer: { email: 'bruno@example.test', alreadyMember: true, emailMatches: false } }]);
    expect(await read(mail, null)).toEqual([200, { kind: 'email', workspace: team, emailHint: 'd•••@example.test', viewer: null }]);
    expect(await read(mail, dana)).toEqual([200, { kind: 'email', workspace: team, emailHint: 'dana@example.test', viewer: { email: 'dana@example.test', alreadyMember: false, emailMatches: true } }]);
    expect(await read(mail, erin)).toEqual([200, { kind: 'email', workspace: team, emailHint: 'd•••@example.test', viewer: { email: 'erin@example.test', alreadyMember: false, emailMatches: false } }]);
    expect(await read('short', null)).toEqual([404, { error: 'not_found' }]);
    expect(await read('A'.repeat(32), null)).toEqual([404, { error: 'not_found' }]);
    now += WEEK;
    expect(await read(link, null)).toEqual([410, { error: 'invite_expired' }]);
    expect(await read(mail, dana)).toEqual([410, { error: 'invite_expired' }]);
    // A member is still shown the way into the team.
    expect((await read(link, w.bruno))[0]).toBe(200);
  });
});

describe('joining', () => {
  it('joins through a link as a verified account, into the open channels, and refuses an unverified one', async () => {
    const app = await testApp();
    const w = await world(app);
    const general = await channel(app, w.ada, 'general', [w.bruno]);
    const link = tokenOf(((await call(app, w.ada, 'POST', '/api/auth/invite-links', {})).json() as InviteLinkCreated).inviteUrl);
    const fresh = await stranger(app, 'fresh', false);
    expect((await call(app, fresh, 'POST', '/api/auth/accept-invite-as-self', { token: link })).json()).toEqual({ error: 'email_not_verified' });
    const dana = await stranger(app, 'dana');
    expect((await call(app, dana, 'POST', '/api/auth/accept-invite-as-self', { token: link })).statusCode).toBe(204);
    const me = (await call(app, dana, 'GET', '/api/me')).json() as MeAnswer;
    expect([me.workspaceId, me.workspaces.map((x) => x.role)]).toEqual([w.workspaceId, ['member']]);
    expect(((await call(app, dana, 'GET', '/api/conversations')).json() as ConversationList).conversations.map((c) => c.id)).toEqual([general]);
    // A shared link goes on working for the next person; joining twice changes nothing.
    expect((await call(app, dana, 'POST', '/api/auth/accept-invite-as-self', { token: link })).statusCode).toBe(204);
    expect((await call(app, w.zed, 'POST', '/api/auth/accept-invite-as-self', { token: link })).statusCode).toBe(204);
  });

  it('takes an e-mail invitation once and only for its address', async () => {
    const app = await testApp();
    const w = await world(app);
    const mail = tokenOf(((await call(app, w.ada, 'POST', '/api/auth/invite', { email: 'dana@example.test' })).json() as EmailInviteAnswer).inviteUrl);
    const erin = await stranger(app, 'erin');
    const dana = await stranger(app, 'dana', false);
    expect((await call(app, erin, 'POST', '/api/auth/accept-invite-as-self', { token: mail })).json()).toEqual({ error: 'invite_email_mismatch' });
    expect((await call(app, dana, 'POST', '/api/auth/accept-invite-as-self', { token: mail })).statusCode).toBe(204);
    expect(((await call(app, dana, 'GET', '/api/me')).json() as MeAnswer).user.emailVerified).toBe(true);
    expect((await call(app, null, 'GET', `/api/invite/${mail}`)).json()).toEqual({ error: 'already_accepted' });
    expect(((await call(app, w.ada, 'GET', '/api/auth/invites')).json() as PendingInviteList).invites).toEqual([]);
  });

  it('registers a signed-out visitor and joins in one step, with a session of the kind asked for', async () => {
    const app = await testApp();
    const w = await world(app);
    const mail = tokenOf(((await call(app, w.ada, 'POST', '/api/auth/invite', { email: 'dana@example.test' })).json() as EmailInviteAnswer).inviteUrl);
    const body = { token: mail, email: 'dana@example.test', name: 'Dana', handle: '@Dana', password: 'long password', session: 'token' };
    expect((await call(app, null, 'POST', '/api/auth/accept-invite', { ...body, email: 'other@example.test' })).json()).toEqual({ error: 'invite_email_mismatch' });
    expect((await call(app, null, 'POST', '/api/auth/accept-invite', { ...body, password: 'short' })).json()).toEqual({ error: 'validation', detail: 'password' });
    const res = await call(app, null, 'POST', '/api/auth/accept-invite', body);
    expect(res.statusCode).toBe(200);
    const answer = res.json() as { sessionToken: string; workspaceId: string; user: { handle: string; emailVerified: boolean } };
    expect(answer).toMatchObject({ workspaceId: w.workspaceId, user: { handle: 'dana', emailVerified: true }, emailVerificationRequired: false });
    const me = await app.inject({ method: 'GET', url: '/api/me', headers: { authorization: `Bearer ${answer.sessionToken}` } });
    expect((me.json() as MeAnswer).workspaceId).toBe(w.workspaceId);
    expect((await call(app, null, 'POST', '/api/auth/accept-invite', { ...body, handle: 'dana2', email: 'dana@example.test' })).json()).toEqual({ error: 'already_accepted' });
  });
});

describe('pending e-mail invitations', () => {
  it('lists, resends (with a new link, not too soon), reports a failed mail, and revokes', async () => {
    let now = NOW;
    const app = await testApp({ clock: () => now });
    const w = await world(app);
    const sent = (await call(app, w.ada, 'POST', '/api/auth/invite', { email: 'dana@example.test' })).json() as EmailInviteAnswer;
    expect(sent.emailSent).toBe(true);
    const failed = (await call(app, w.ada, 'POST', '/api/auth/invite', { email: 'lost@nowhere.invalid' })).json() as EmailInviteAnswer;
    expect(failed.emailSent).toBe(false);
    const mails = (await app.inject({ method: 'GET', url: '/api/test/mail' })).json() as { mail: { to: string; link: string }[] };
    expect(mails.mail.map((m) => [m.to, m.link])).toEqual([['dana@example.test', sent.inviteUrl]]);
    const list = ((await call(app, w.ada, 'GET', '/api/auth/invites')).json() as PendingInviteList).invites;
    expect(list.map((i) => i.email).sort()).toEqual(['dana@example.test', 'lost@nowhere.invalid']);
    const dana = list.find((i) => i.email === 'dana@example.test')!;
    expect(dana).toMatchObject({ createdAt: new Date(NOW).toISOString(), expiresAt: new Date(NOW + WEEK).toISOString() });
    const resend = (id: string) => call(app, w.ada, 'POST', `/api/auth/invites/${id}/resend`);
    expect((await resend(dana.id)).json()).toEqual({ error: 'resend_too_soon' });
    now += 61_000;
    const again = (await resend(dana.id)).json() as EmailInviteAnswer;
    expect(again.emailSent).toBe(true);
    expect(again.inviteUrl).not.toBe(sent.inviteUrl);
    expect((await call(app, null, 'GET', `/api/invite/${tokenOf(sent.inviteUrl)}`)).statusCode).toBe(404);
    expect((await resend(list.find((i) => i.email !== 'dana@example.test')!.id)).json()).toMatchObject({ emailSent: false });
    expect((await call(app, w.zed, 'DELETE', `/api/auth/invites/${dana.id}`)).statusCode).toBe(404);
    expect((await call(app, w.bruno, 'DELETE', `/api/auth/invites/${dana.id}`)).statusCode).toBe(403);
    expect((await call(app, w.ada, 'DELETE', `/api/auth/invites/${dana.id}`)).statusCode).toBe(204);
    expect((await call(app, null, 'GET', `/api/invite/${tokenOf(again.inviteUrl)}`)).statusCode).toBe(404);
    expect((await resend(dana.id)).json()).toEqual({ error: 'not_found' });
    now += WEEK;
    expect((await resend(list.find((i) => i.email !== 'dana@example.test')!.id)).json()).toEqual({ error: 'invite_expired' });
  });

  it.each([
    ['a malformed address', { email: 'nobody' }, 400, { error: 'validation', detail: 'email' }],
    ['no address', {}, 400, { error: 'validation', detail: 'email' }],
    ['a member of the team', { email: 'bruno@example.test' }, 409, { error: 'already_member' }],
  ])('refuses an invitation to %s', async (_label, body, status, answer) => {
    const app = await testApp();
    const w = await world(app);
    const res = await call(app, w.ada, 'POST', '/api/auth/invite', body);
    expect([res.statusCode, res.json()]).toEqual([status, answer]);
  });
});

describe('demo data', () => {
  it('gives the demo admin pending invitations (one expired), a share link and people with statuses', async () => {
    const app = await testApp({ seed: 'demo', clock: () => NOW });
    const login = (await call(app, null, 'POST', '/api/auth/login', { email: 'ada@example.com', password: 'tidewren-demo', session: 'token' })).json() as { sessionToken: string };
    const ada = { token: login.sessionToken } as Person;
    const invites = ((await call(app, ada, 'GET', '/api/auth/invites')).json() as PendingInviteList).invites;
    expect(invites.map((i) => [i.email, Date.parse(i.expiresAt) > NOW])).toEqual([
      ['gwen@example.com', true],
      ['hal@example.com', false],
    ]);
    expect(((await call(app, ada, 'GET', '/api/auth/invite-links')).json() as InviteLinkList).links).toHaveLength(1);
    const dir = (await call(app, ada, 'GET', '/api/members')).json() as { humans: { handle: string; statusEmoji: string | null }[] };
    expect(dir.humans.filter((h) => h.statusEmoji).map((h) => h.handle).sort()).toEqual(['bruno', 'dmitri', 'farah']);
  });
});
