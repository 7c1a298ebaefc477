import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { AdminAccess, MeAnswer, WorkspaceEntry } from '@tidewren/protocol/src/api.js';
import type { UserAnswer } from '@tidewren/protocol/src/account.js';
import { fail, invalid } from '../../lib/errors.js';
import { hashPassword, newSecret, verifyPassword } from '../../lib/ids.js';
import { Nullable, type Assert, type Exactly } from '../../lib/schema.js';
import { EMAIL_PATTERN, text } from '../../lib/validate.js';
import { deleteAccount } from '../../services/account-deletion.js';
import { isOperator } from '../../services/admin.js';
import { endCodes, HANDLE, sendMail, sendVerification, toUserRecord, type AccountRow } from '../../services/accounts.js';
import { authConfig } from '../../services/auth-config.js';
import { AVATAR_MAX_BYTES, clearExpiredStatuses, detectImageType, nextStatus, publishUserChanged } from '../../services/profile.js';
import { FailureLimiter } from '../../services/failure-limiter.js';
import { SESSION_COOKIE } from '../../services/principal.js';
import { readUpload } from '../../services/stored-files.js';

// Texts are trimmed before they are checked, in code.
const LanguageBody = Type.Object({ language: Type.String() });
const ProfileBody = Type.Object({
  name: Type.Optional(Type.String()),
  handle: Type.Optional(Type.String()),
  email: Type.Optional(Type.String()),
  statusEmoji: Type.Optional(Nullable(Type.String())),
  statusText: Type.Optional(Nullable(Type.String())),
  statusExpiresAt: Type.Optional(Nullable(Type.String())),
});
// An account made through a sign-in provider has no password yet: it sets its first one without a
// current one, and confirms its deletion by typing its e-mail address instead.
const PasswordChangeBody = Type.Object({ currentPassword: Type.Optional(Type.String()), newPassword: Type.String() });
const DeleteAccountBody = Type.Object({ password: Type.Optional(Type.String()), confirmEmail: Type.Optional(Type.String()) });
const AvatarParams = Type.Object({ key: Type.String() });

const AdminAccessSchema = Type.Object({ allowed: Type.Boolean() });
type _adminAccess = Assert<Exactly<typeof AdminAccessSchema, AdminAccess>>;

/** The languages the page ships, as codes, plus "system". */
export const LANGUAGE = /^(system|[a-z]{2,3}(-[A-Za-z0-9]{2,8}){0,2})$/;

const STATUS_SWEEP_MS = 30_000;
/** Wrong passwords per account within the window, for the password change and account deletion. */
const PASSWORD_FAIL_LIMIT = 10;
const PASSWORD_FAIL_WINDOW_MS = 10 * 60 * 1000;

/** The signed-in user: profile, status, photo, language, password and account deletion. */
const me: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const user = { auth: 'user' } as const;

  const fresh = (id: string) => app.db.prepare('SELECT * FROM users WHERE id = ?').get(id) as AccountRow;
  const answerUser = (id: string): UserAnswer => ({ user: toUserRecord(fresh(id), app.clock()) });

  // Statuses that ran out are cleared here, and the members who show them are told.
  const sweep = setInterval(() => clearExpiredStatuses(app), STATUS_SWEEP_MS);
  sweep.unref();
  app.addHook('onClose', async () => clearInterval(sweep));

  const failures = new FailureLimiter(PASSWORD_FAIL_LIMIT, PASSWORD_FAIL_WINDOW_MS, app.settings.failureMemory);
  /** Checks the account's password, counting misses; past the limit the account must wait. */
  const checkPassword = async (u: AccountRow, password: string, wrongCode: string): Promise<void> => {
    const now = app.clock();
    if (failures.locked(u.id, now)) fail(429, 'rate_limited');
    if (password.length <= 200 && (await verifyPassword(password, u.password_hash))) {
      failures.succeeded(u.id);
      return;
    }
    failures.failed(u.id, now);
    fail(403, wrongCode);
  };

  app.get('/me', { config: user }, async (req): Promise<MeAnswer> => {
    const p = req.principal;
    const workspaces = app.db
      .prepare(
        `SELECT w.id, w.name, w.handle, m.role, m.id AS member_id, w.mission, w.budget_usd_month
           FROM members m JOIN workspaces w ON w.id = m.workspace_id
          WHERE m.user_id = ? AND m.removed_at IS NULL ORDER BY w.created_at, w.id`,
      )
      .all(p.user.id) as (Omit<WorkspaceEntry, 'budgetUsdMonth'> & { member_id: string; budget_usd_month: number | null })[];
    const answer: MeAnswer = {
      user: toUserRecord(p.user, app.clock()),
      spectator: false,
      workspaces: workspaces.map((w) => ({
        id: w.id,
        name: w.name,
        handle: w.handle,
        role: w.role,
        mission: w.mission,
        budgetUsdMonth: w.budget_usd_month,
      })),
    };
    const current = workspaces.find((w) => w.id === p.user.current_workspace_id) ?? workspaces[0];
    if (current) {
      answer.workspaceId = current.id;
      answer.memberId = current.member_id;
    }
    return answer;
  });

  app.post('/me/language', { config: user, schema: { body: LanguageBody } }, async (req, reply) => {
    const p = req.principal;
    const language = text(req.body.language, 'language', { max: 20 });
    if (!LANGUAGE.test(language)) return invalid('language');
    app.db.prepare('UPDATE users SET ui_language = ? WHERE id = ?').run(language === 'system' ? null : language, p.user.id);
    return reply.status(204).send();
  });

  app.patch(
    '/users/me',
    {
      config: {
        auth: 'user',
        invalidCodes: { handle: 'invalid_handle', statusEmoji: 'invalid_status', statusText: 'invalid_status', statusExpiresAt: 'invalid_status_expiry' },
      },
      schema: { body: ProfileBody },
    },
    async (req): Promise<UserAnswer> => {
      const me = req.principal.user as AccountRow;
      const b = req.body;
      const now = app.clock();
      const name = b.name === undefined ? me.name : text(b.name, 'name', { max: 100 });
      let handle = me.handle;
      if (b.handle !== undefined) {
        handle = b.handle.trim().replace(/^@/, '').toLowerCase();
        if (!HANDLE.test(handle)) fail(400, 'invalid_handle');
      }
      let email = me.email;
      if (b.email !== undefined) {
        const e = b.email.trim().toLowerCase();
        if (e !== me.email.toLowerCase()) {
          // Where sign-in goes through the bot platform, the address is that account's.
          if (authConfig(app).mode === 'vellicor') fail(403, 'email_managed_by_vellicor');
          if (e.length > 254 || !EMAIL_PATTERN.test(e)) invalid('email');
          email = e;
        }
      }
      const touchesStatus = b.statusEmoji !== undefined || b.statusText !== undefined || b.statusExpiresAt !== undefined;
      const status = touchesStatus ? nextStatus(me, b, now) : null;

      if (handle !== me.handle) {
        if (app.db.prepare('SELECT 1 FROM users WHERE handle = ? AND id <> ?').get(handle, me.id)) fail(409, 'handle_in_use');
        // Agents and other people of the user's teams hold handles too.
        const taken = app.db
          .prepare(
            `SELECT 1 FROM members o WHERE o.handle = ? AND (o.user_id IS NULL OR o.user_id <> ?)
               AND o.workspace_id IN (SELECT workspace_id FROM members WHERE user_id = ?)`,
          )
          .get(handle, me.id, me.id);
        if (taken) fail(409, 'handle_in_use');
      }
      if (email !== me.email && app.db.prepare('SELECT 1 FROM users WHERE email = ? AND id <> ?').get(email, me.id)) fail(409, 'email_in_use');

      const emailChanged = email !== me.email;
      app.db.transaction(() => {
        app.db.prepare('UPDATE users SET name = ?, handle = ?, email = ?, email_verified = ? WHERE id = ?').run(
          name,
          handle,
          email,
          emailChanged ? 0 : me.email_verified,
          me.id,
        );
        app.db.prepare('UPDATE members SET name = ?, handle = ? WHERE user_id = ? AND removed_at IS NULL').run(name, handle, me.id);
        if (status) {
          app.db
            .prepare('UPDATE users SET status_emoji = ?, status_text = ?, status_expires_at = ? WHERE id = ?')
            .run(status.status_emoji, status.status_text, status.status_expires_at, me.id);
        }
      })();
      if (emailChanged) {
        // A new address is confirmed again before it counts as verified; codes mailed to the old one end.
        endCodes(app, me.id);
        sendVerification(app, { id: me.id, email });
      }
      publishUserChanged(app, me.id);
      return answerUser(me.id);
    },
  );

  app.post('/users/me/avatar', { config: user }, async (req): Promise<UserAnswer> => {
    const me = req.principal.user;
    const { data } = await readUpload(req, () => fail(400, 'no_file'), AVATAR_MAX_BYTES);
    // The type follows the bytes, never the name or the declared type.
    const type = data.length > 0 ? detectImageType(data) : null;
    if (!type) return fail(400, 'invalid_avatar');
    const key = newSecret(18);
    app.db.transaction(() => {
      app.db.prepare('DELETE FROM avatars WHERE user_id = ?').run(me.id);
      app.db.prepare('INSERT INTO avatars (key, user_id, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)').run(key, me.id, type, data, app.clock());
      app.db.prepare('UPDATE users SET avatar_key = ? WHERE id = ?').run(key, me.id);
    })();
    publishUserChanged(app, me.id);
    return answerUser(me.id);
  });

  app.delete('/users/me/avatar', { config: user }, async (req): Promise<UserAnswer> => {
    const me = req.principal.user;
    app.db.transaction(() => {
      app.db.prepare('DELETE FROM avatars WHERE user_id = ?').run(me.id);
      app.db.prepare('UPDATE users SET avatar_key = NULL WHERE id = ?').run(me.id);
    })();
    publishUserChanged(app, me.id);
    return answerUser(me.id);
  });

  // A photo's address is its random key, so an image element can load it without a session.
  app.get('/avatars/:key', { config: { auth: 'none' }, schema: { params: AvatarParams } }, async (req, reply) => {
    const key = req.params.key;
    if (!/^[A-Za-z0-9_-]{16,64}$/.test(key)) return fail(404, 'not_found');
    const row = app.db.prepare('SELECT content_type, data FROM avatars WHERE key = ?').get(key) as { content_type: string; data: Buffer } | undefined;
    if (!row) return fail(404, 'not_found');
    return reply
      .header('content-type', row.content_type)
      .header('cache-control', 'private, max-age=31536000, immutable')
      .header('x-content-type-options', 'nosniff')
      .header('content-security-policy', "default-src 'none'")
      .send(row.data);
  });

  app.post('/auth/change-password', { config: user, schema: { body: PasswordChangeBody } }, async (req, reply) => {
    const p = req.principal;
    const next = text(req.body.newPassword, 'newPassword', { min: 8, max: 200, trim: false });
    if (p.user.password_hash) await checkPassword(p.user, req.body.currentPassword ?? '', 'wrong_password');
    const hash = await hashPassword(next);
    // The session that changed the password stays; every other one ends.
    const others = app.db.prepare('SELECT token_hash FROM sessions WHERE user_id = ? AND token_hash <> ?').pluck().all(p.user.id, p.sessionHash) as string[];
    app.db.transaction(() => {
      app.db.prepare('UPDATE users SET password_hash = ? WHERE id = ?').run(hash, p.user.id);
      app.db.prepare('DELETE FROM sessions WHERE user_id = ? AND token_hash <> ?').run(p.user.id, p.sessionHash);
    })();
    for (const s of others) {
      app.hub.closeSession(s);
      app.fileTokens.revokeSession(s);
    }
    sendMail(app, p.user.email, 'Your password was changed', 'The password of your Tidewren account was just changed. Other devices were signed out.', null);
    return reply.status(204).send();
  });

  app.post('/account/delete', { config: user, schema: { body: DeleteAccountBody } }, async (req, reply) => {
    const p = req.principal;
    if (p.user.password_hash) await checkPassword(p.user, req.body.password ?? '', 'invalid_password');
    else if ((req.body.confirmEmail ?? '').trim().toLowerCase() !== p.user.email.toLowerCase()) fail(403, 'invalid_confirmation');
    deleteAccount(app, p.user.id);
    reply.clearCookie(SESSION_COOKIE, { path: '/' });
    return reply.status(204).send();
  });

  app.get('/admin/access', { config: user, schema: { response: { 200: AdminAccessSchema } } }, async (req): Promise<AdminAccess> => {
    return { allowed: isOperator(req.principal.user) };
  });
};

export default me;
