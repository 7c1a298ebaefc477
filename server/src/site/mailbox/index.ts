import type { FastifyPluginAsync } from 'fastify';
import { esc } from '../frame.js';
import { page } from '../sign-in.js';

/** The local mailbox: the last mails the server "sent", for this machine only. */
const mailbox: FastifyPluginAsync = async (app) => {
  // Mail is never sent: it lands here, on a page of this machine's own server.
  app.get('', async (req, reply) => {
    // Only for this machine: the mails hold sign-in secrets.
    if (!/^(127\.|::1$|::ffff:127\.)/.test(req.ip)) return reply.status(404).send({ error: 'not_found' });
    const mails = app.db.prepare('SELECT * FROM outbox_mail ORDER BY id DESC LIMIT 50').all() as {
      to_email: string;
      subject: string;
      body: string;
      link: string | null;
      created_at: number;
    }[];
    const items = mails
      .map(
        (m) =>
          `<li><b>${esc(m.subject)}</b> to ${esc(m.to_email)} <small>${esc(new Date(m.created_at).toISOString())}</small><br>${esc(m.body)}${
            m.link ? `<br><a class="link" href="${esc(m.link)}">${esc(m.link)}</a>` : ''
          }</li>`,
      )
      .join('');
    return page(reply, 'Local mailbox', items ? `<ul>${items}</ul>` : '<p>No mail yet.</p>');
  });
};

export default mailbox;
