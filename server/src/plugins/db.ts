import Database from 'better-sqlite3';
import fp from 'fastify-plugin';
import { migrate } from '../db/migrations.js';
import { keepPreparedStatements } from '../db/statement-cache.js';

declare module 'fastify' {
  interface FastifyInstance {
    db: Database.Database;
  }
}

/** Opens the SQLite database, brings its schema up to date and closes it with the app. */
export default fp<{ path: string }>(
  async (app, opts) => {
    const db = new Database(opts.path);
    db.pragma('foreign_keys = ON');
    if (opts.path !== ':memory:') {
      db.pragma('journal_mode = WAL');
      db.pragma('synchronous = NORMAL');
    }
    db.pragma('busy_timeout = 5000');
    migrate(db);
    keepPreparedStatements(db);
    app.decorate('db', db);
    app.addHook('onClose', async () => {
      db.close();
    });
  },
  { name: 'db' },
);
