import fp from 'fastify-plugin';

/** Expired sessions, codes and invite links are of no use to anyone: they are dropped at each start. */
export default fp(
  async (app) => {
    const now = app.clock();
    app.db.prepare('DELETE FROM sessions WHERE expires_at <= ?').run(now);
    app.db.prepare('DELETE FROM one_time_codes WHERE expires_at <= ? OR used_at IS NOT NULL').run(now);
    app.db.prepare('DELETE FROM invite_links WHERE expires_at <= ?').run(now);
  },
  { name: 'cleanup', dependencies: ['db', 'context'] },
);
