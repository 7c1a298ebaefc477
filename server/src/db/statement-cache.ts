import type Database from 'better-sqlite3';

/** More distinct statements than the code holds; only statements built from varying lists go past it. */
const MAX_KEPT = 1000;

/**
 * Makes `db.prepare` hand out one prepared statement per SQL text instead of
 * compiling the text again at every call. The routes prepare their statements
 * where they run them, some ten per request, and compiling is a good part of a
 * request's time; each statement left behind also holds a native handle that
 * the garbage collector has to finalise, which lengthened its pauses under a
 * steady stream of messages.
 *
 * A kept statement is handed out in its plain row mode, as a fresh one would
 * be (`pluck()` and its kin change the statement itself); one still being
 * iterated is not shared, and a fresh statement is made for that call. No
 * caller may fix parameters on a statement for good with `bind()`, which a
 * shared statement cannot take. When more texts than `MAX_KEPT` have been
 * seen, the oldest is let go.
 */
export function keepPreparedStatements(db: Database.Database): void {
  const compile = db.prepare.bind(db);
  const kept = new Map<string, Database.Statement>();
  db.prepare = ((sql: string) => {
    const stmt = kept.get(sql);
    if (stmt !== undefined && !stmt.busy) {
      if (stmt.reader) stmt.pluck(false).expand(false).raw(false);
      return stmt;
    }
    const fresh = compile(sql);
    if (stmt === undefined) {
      if (kept.size >= MAX_KEPT) kept.delete(kept.keys().next().value!);
      kept.set(sql, fresh);
    }
    return fresh;
  }) as Database.Database['prepare'];
}
