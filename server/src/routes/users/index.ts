import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type { UserAnswer } from '@tidewren/protocol/src/account.js';
import { fail, invalid } from '../../lib/errors.js';
import { newSecret } from '../../lib/ids.js';
import { Nullable } from '../../lib/schema.js';
import { EMAIL_PATTERN, text } from '../../lib/validate.js';
import { accountById, endCodes, HANDLE, sendVerification, toUserRecord, type AccountRow } from '../../services/accounts.js';
import { authConfig } from '../../services/auth-config.js';
import {
  AVATAR_MAX_BYTES,
  clearExpiredStatuses,
  detectImageType,
  emailTaken,
  handleTaken,
  nextStatus,
  publishUserChanged,
  removeAvatar,
  replaceAvatar,
  saveProfile,
} from '../../services/profile.js';
import { readUpload } from '../../services/stored-files.js';

// Texts are trimmed before they are checked, in code.
const ProfileBody = Type.Object({
  name: Type.Optional(Type.String()),
  handle: Type.Optional(Type.String()),
  email: Type.Optional(Type.String()),
  statusEmoji: Type.Optional(Nullable(Type.String())),
  statusText: Type.Optional(Nullable(Type.String())),
  statusExpiresAt: Type.Optional(Nullable(Type.String())),
});

const STATUS_SWEEP_MS = 30_000;

/** The signed-in user's profile under "/users/me": name, handle, address, status and photo. */
const users: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const user = { auth: 'user' } as const;

  const answerUser = (id: string): UserAnswer => ({ user: toUserRecord(accountById(app, id), app.clock()) });

  // Statuses that ran out are cleared here, and the members who show them are told.
  const sweep = setInterval(() => clearExpiredStatuses(app), STATUS_SWEEP_MS);
  sweep.unref();
  app.addHook('onClose', async () => clearInterval(sweep));

  app.patch(
    '/me',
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

      // Agents and other people of the user's teams hold handles too.
      if (handle !== me.handle && handleTaken(app, handle, me.id)) fail(409, 'handle_in_use');
      if (email !== me.email && emailTaken(app, email, me.id)) fail(409, 'email_in_use');

      const emailChanged = email !== me.email;
      saveProfile(app, me.id, { name, handle, email, emailVerified: emailChanged ? 0 : me.email_verified, status });
      if (emailChanged) {
        // A new address is confirmed again before it counts as verified; codes mailed to the old one end.
        endCodes(app, me.id);
        sendVerification(app, { id: me.id, email });
      }
      publishUserChanged(app, me.id);
      return answerUser(me.id);
    },
  );

  app.post('/me/avatar', { config: user }, async (req): Promise<UserAnswer> => {
    const me = req.principal.user;
    const { data } = await readUpload(req, () => fail(400, 'no_file'), AVATAR_MAX_BYTES);
    // The type follows the bytes, never the name or the declared type.
    const type = data.length > 0 ? detectImageType(data) : null;
    if (!type) return fail(400, 'invalid_avatar');
    replaceAvatar(app, me.id, newSecret(18), type, data);
    publishUserChanged(app, me.id);
    return answerUser(me.id);
  });

  app.delete('/me/avatar', { config: user }, async (req): Promise<UserAnswer> => {
    const me = req.principal.user;
    removeAvatar(app, me.id);
    publishUserChanged(app, me.id);
    return answerUser(me.id);
  });
};

export default users;
