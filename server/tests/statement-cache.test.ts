import Database from 'better-sqlite3';
import { afterEach, describe, expect, it } from 'vitest';
import { keepPreparedStatements } from '../src/db/statement-cache.js';

const open: Database.Database[] = [];
afterEach(() => {
  while (open.length) open.pop()!.close();
});

function people(): Database.Database {
  const db = new Database(':memory:');
  open.push(db);
  db.exec("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO people (name) VALUES ('ada'), ('bruno'), ('chiara')");
  keepPreparedStatements(db);
  return db;
}

describe('kept prepared statements', () => {
  it('answer each caller as a fresh statement would, whatever row mode an earlier caller chose', () => {
    const db = people();
    const sql = 'SELECT id, name FROM people WHERE id >= ? ORDER BY id';
    const modes: [string, (s: Database.Statement) => unknown][] = [
      ['plain', (s) => s.all(2)],
      ['pluck', (s) => s.pluck().all(2)],
      ['plain again', (s) => s.all(2)],
      ['raw', (s) => s.raw().all(2)],
      ['get', (s) => s.get(3)],
      ['expand', (s) => s.expand().get(3)],
      ['pluck get', (s) => s.pluck().get(3)],
    ];
    for (const [mode, run] of modes) {
      const fresh = new Database(':memory:');
      fresh.exec("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO people (name) VALUES ('ada'), ('bruno'), ('chiara')");
      const expected = run(fresh.prepare(sql));
      fresh.close();
      expect(run(db.prepare(sql)), mode).toEqual(expected);
    }
    expect(db.prepare(sql)).toBe(db.prepare(sql));
  });

  it('sees writes made since the statement was first prepared', () => {
    const db = people();
    const count = () => db.prepare('SELECT COUNT(*) FROM people').pluck().get();
    expect(count()).toBe(3);
    db.prepare('INSERT INTO people (name) VALUES (?)').run('dmitri');
    db.prepare('INSERT INTO people (name) VALUES (?)').run('esi');
    expect(count()).toBe(5);
  });

  it('gives a statement that is being iterated to no one else', () => {
    const db = people();
    const sql = 'SELECT name FROM people ORDER BY id';
    const pairs: string[] = [];
    for (const outer of db.prepare(sql).pluck().iterate() as Iterable<string>) {
      pairs.push(`${outer}:${(db.prepare(sql).pluck().all() as string[]).join(',')}`);
    }
    expect(pairs).toEqual(['ada:ada,bruno,chiara', 'bruno:ada,bruno,chiara', 'chiara:ada,bruno,chiara']);
  });
});
