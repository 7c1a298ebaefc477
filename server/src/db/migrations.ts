import type Database from 'better-sqlite3';

/**
 * Schema steps, applied in order and recorded in `schema_migrations`. A later
 * step is appended, never edited: databases made by an earlier build carry the
 * earlier steps already. The work screens (tasks, goals, approvals, bots,
 * billing) add their tables as further steps keyed on `workspaces.id` and
 * `members.id`.
 */
export const MIGRATIONS: readonly { id: number; name: string; sql: string }[] = [
  {
    id: 1,
    name: 'accounts, conversations, messages, files, moderation',
    sql: `
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  name TEXT NOT NULL,
  handle TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT,
  email_verified INTEGER NOT NULL DEFAULT 0,
  avatar_color TEXT NOT NULL,
  ui_language TEXT,
  status_emoji TEXT,
  status_text TEXT,
  status_expires_at INTEGER,
  is_operator INTEGER NOT NULL DEFAULT 0,
  current_workspace_id TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  handle TEXT NOT NULL UNIQUE COLLATE NOCASE,
  mission TEXT,
  budget_usd_month REAL,
  quota_bytes INTEGER,
  created_at INTEGER NOT NULL
);

CREATE TABLE members (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('user','agent')),
  role TEXT NOT NULL DEFAULT 'member' CHECK (role IN ('admin','member','guest')),
  name TEXT NOT NULL,
  handle TEXT NOT NULL COLLATE NOCASE,
  title TEXT,
  brief TEXT,
  avatar_color TEXT NOT NULL,
  agent_id TEXT UNIQUE,
  agent_status TEXT,
  agent_config_json TEXT,
  reports_to TEXT,
  removed_at INTEGER,
  created_at INTEGER NOT NULL,
  UNIQUE (workspace_id, handle),
  UNIQUE (workspace_id, user_id)
);

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('token','cookie')),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);

CREATE TABLE one_time_codes (
  code_hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);

CREATE TABLE outbox_mail (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  to_email TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  link TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE conversations (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('channel','dm')),
  name TEXT,
  topic TEXT,
  archived INTEGER NOT NULL DEFAULT 0,
  dm_key TEXT,
  next_seq INTEGER NOT NULL DEFAULT 1,
  last_message_at INTEGER,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (workspace_id, dm_key)
);

CREATE TABLE conversation_members (
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  role TEXT NOT NULL DEFAULT 'member' CHECK (role IN ('admin','member')),
  muted INTEGER NOT NULL DEFAULT 0,
  last_read_seq INTEGER NOT NULL DEFAULT 0,
  last_read_at INTEGER,
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, member_id)
);
CREATE INDEX conversation_members_member ON conversation_members(member_id);

CREATE TABLE messages (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL,
  parent_id TEXT,
  seq INTEGER NOT NULL,
  body_md TEXT NOT NULL,
  attachments_json TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  deleted_at INTEGER,
  pinned_at INTEGER,
  pinned_by TEXT,
  reply_count INTEGER NOT NULL DEFAULT 0,
  client_message_id TEXT,
  UNIQUE (conversation_id, seq)
);
CREATE INDEX messages_list ON messages(conversation_id, parent_id, seq);
CREATE INDEX messages_time ON messages(conversation_id, created_at);
CREATE UNIQUE INDEX messages_client_id ON messages(member_id, client_message_id) WHERE client_message_id IS NOT NULL;

CREATE TABLE message_mentions (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL,
  PRIMARY KEY (message_id, member_id)
);
CREATE INDEX message_mentions_member ON message_mentions(member_id);

CREATE TABLE reactions (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL,
  emoji TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, member_id, emoji)
);

CREATE VIRTUAL TABLE messages_fts USING fts5(
  body_md, content='messages', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts(rowid, body_md) VALUES (new.rowid, new.body_md);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, body_md) VALUES ('delete', old.rowid, old.body_md);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF body_md ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, body_md) VALUES ('delete', old.rowid, old.body_md);
  INSERT INTO messages_fts(rowid, body_md) VALUES (new.rowid, new.body_md);
END;

CREATE TABLE uploads (
  key TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL,
  name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  width INTEGER,
  height INTEGER,
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE INDEX uploads_workspace ON uploads(workspace_id);

CREATE TABLE blobs (
  key TEXT PRIMARY KEY REFERENCES uploads(key) ON DELETE CASCADE,
  data BLOB NOT NULL
);

CREATE TABLE message_files (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  PRIMARY KEY (message_id, key)
);
CREATE INDEX message_files_key ON message_files(key);

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  member_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT,
  link TEXT,
  conversation_id TEXT,
  task_id TEXT,
  read_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_member ON notifications(member_id, created_at);

CREATE TABLE blocks (
  member_id TEXT NOT NULL,
  blocked_member_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (member_id, blocked_member_id)
);

CREATE TABLE reports (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  reporter_member_id TEXT NOT NULL,
  target_kind TEXT NOT NULL CHECK (target_kind IN ('message','member')),
  target_id TEXT NOT NULL,
  target_name TEXT NOT NULL,
  reason TEXT NOT NULL,
  note TEXT NOT NULL,
  snapshot_json TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  resolution TEXT,
  resolved_by TEXT,
  resolved_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX reports_workspace ON reports(workspace_id, status, created_at);

CREATE TABLE agent_runs (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  agent_member_id TEXT NOT NULL,
  conversation_id TEXT,
  trigger TEXT NOT NULL,
  status TEXT NOT NULL,
  error_text TEXT,
  summary TEXT,
  started_at INTEGER NOT NULL,
  finished_at INTEGER
);
CREATE INDEX agent_runs_agent ON agent_runs(agent_member_id, started_at);

CREATE TABLE telemetry (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  body_json TEXT NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE invite_links (
  token_hash TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
`,
  },
  {
    id: 3,
    name: 'approvals, agent actions and run costs, linked bots, the bot computers stand-in',
    sql: `
ALTER TABLE agent_runs ADD COLUMN trace_json TEXT;
ALTER TABLE agent_runs ADD COLUMN cost_usd REAL;
CREATE INDEX agent_runs_workspace ON agent_runs(workspace_id, started_at);

CREATE TABLE approvals (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  agent_member_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  action TEXT NOT NULL,
  payload_json TEXT,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending','approved','denied','expired')),
  note TEXT,
  decided_by TEXT,
  decided_at INTEGER,
  created_at INTEGER NOT NULL,
  expires_at INTEGER
);
CREATE INDEX approvals_workspace ON approvals(workspace_id, status, created_at);

CREATE TABLE agent_actions (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  agent_member_id TEXT NOT NULL,
  run_id TEXT,
  approval_id TEXT,
  kind TEXT NOT NULL,
  summary TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX agent_actions_workspace ON agent_actions(workspace_id, created_at);

CREATE TABLE bot_computers (
  id TEXT PRIMARY KEY,
  owner_user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  run_state TEXT NOT NULL DEFAULT 'stopped',
  created_at INTEGER NOT NULL
);
CREATE INDEX bot_computers_owner ON bot_computers(owner_user_id, created_at);

CREATE TABLE bot_computer_bots (
  id TEXT PRIMARY KEY,
  computer_id TEXT NOT NULL REFERENCES bot_computers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  deleted_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX bot_computer_bots_computer ON bot_computer_bots(computer_id, created_at);

CREATE TABLE linked_bots (
  agent_member_id TEXT PRIMARY KEY REFERENCES members(id) ON DELETE CASCADE,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  owner_user_id TEXT NOT NULL,
  computer_id TEXT NOT NULL,
  bot_id TEXT NOT NULL,
  listen TEXT NOT NULL DEFAULT 'mention' CHECK (listen IN ('mention','thread','all')),
  budget_usd_month REAL,
  linked_at INTEGER NOT NULL,
  unlinked_at INTEGER,
  UNIQUE (workspace_id, bot_id)
);
`,
  },
  {
    id: 4,
    name: 'profile photos, invite link ids and revocation, e-mail invitations',
    sql: `
ALTER TABLE users ADD COLUMN avatar_key TEXT;
CREATE TABLE avatars (
  key TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX avatars_user ON avatars(user_id);

ALTER TABLE invite_links ADD COLUMN id TEXT;
ALTER TABLE invite_links ADD COLUMN revoked_at INTEGER;
ALTER TABLE invite_links ADD COLUMN used_count INTEGER NOT NULL DEFAULT 0;
UPDATE invite_links SET id = 'il_' || substr(token_hash, 1, 14) WHERE id IS NULL;
CREATE UNIQUE INDEX invite_links_id ON invite_links(id);
CREATE INDEX invite_links_workspace ON invite_links(workspace_id, created_at);

CREATE TABLE email_invites (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  last_sent_at INTEGER NOT NULL,
  accepted_at INTEGER,
  accepted_by TEXT,
  revoked_at INTEGER
);
CREATE INDEX email_invites_workspace ON email_invites(workspace_id, created_at);
`,
  },
  {
    id: 2,
    name: 'task board, board stages, goals',
    sql: `
CREATE TABLE goals (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  body_md TEXT,
  kind TEXT NOT NULL CHECK (kind IN ('goal','project')),
  status TEXT NOT NULL CHECK (status IN ('open','planning','in_progress','parked','done','archived')),
  parent_goal_id TEXT REFERENCES goals(id) ON DELETE SET NULL,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX goals_workspace ON goals(workspace_id, created_at, id);

CREATE TABLE board_stages (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  stage TEXT NOT NULL,
  title TEXT NOT NULL,
  position REAL NOT NULL,
  PRIMARY KEY (workspace_id, stage)
);

CREATE TABLE tasks (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  parent_id TEXT REFERENCES tasks(id) ON DELETE CASCADE,
  goal_id TEXT REFERENCES goals(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  body_md TEXT,
  status TEXT NOT NULL,
  position REAL NOT NULL,
  progress INTEGER NOT NULL DEFAULT 0,
  due_at INTEGER,
  verification_json TEXT,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX tasks_workspace ON tasks(workspace_id, created_at, id);
CREATE INDEX tasks_column ON tasks(workspace_id, status, position);
CREATE INDEX tasks_parent ON tasks(parent_id);
CREATE INDEX tasks_goal ON tasks(goal_id);

CREATE TABLE task_assignees (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (task_id, member_id)
);
CREATE INDEX task_assignees_member ON task_assignees(member_id);

CREATE TABLE task_labels (
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY (task_id, label)
);

CREATE TABLE task_comments (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  member_id TEXT NOT NULL,
  body_md TEXT NOT NULL,
  attachments_json TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL
);
CREATE INDEX task_comments_task ON task_comments(task_id, created_at);

CREATE TABLE task_links (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  linked_task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('relates','blocks','blocked_by')),
  created_by TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (task_id, linked_task_id)
);
CREATE INDEX task_links_linked ON task_links(linked_task_id);

CREATE TABLE task_activity (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  payload_json TEXT NOT NULL DEFAULT '{}',
  actor_member_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX task_activity_task ON task_activity(task_id, created_at);

CREATE TABLE task_artifacts (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  upload_key TEXT NOT NULL,
  name TEXT NOT NULL,
  version INTEGER NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX task_artifacts_task ON task_artifacts(task_id, created_at);
`,
  },
  {
    id: 5,
    name: 'team billing, bot workspaces, usage ledger, operator mail',
    sql: `
CREATE TABLE billing_accounts (
  workspace_id TEXT PRIMARY KEY REFERENCES workspaces(id) ON DELETE CASCADE,
  state TEXT NOT NULL CHECK (state IN ('trialing','grace','expired','active','past_due')),
  trial_ends_at INTEGER NOT NULL,
  period_ends_at INTEGER,
  cancel_at_period_end INTEGER NOT NULL DEFAULT 0,
  subscribed_at INTEGER,
  ended_at INTEGER,
  included_micro INTEGER NOT NULL DEFAULT 0,
  included_expires_at INTEGER,
  balance_micro INTEGER NOT NULL DEFAULT 0,
  bots_trial_ends_at INTEGER,
  bots_trial_grant_micro INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
);

CREATE TABLE billing_checkouts (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('subscription','topup','portal')),
  start_now INTEGER NOT NULL DEFAULT 0,
  amount_micro INTEGER NOT NULL DEFAULT 0,
  created_by TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open','paid','canceled')),
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  finished_at INTEGER
);
CREATE INDEX billing_checkouts_open ON billing_checkouts(workspace_id, kind, status);

CREATE TABLE billing_payments (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('subscription','topup')),
  amount_micro INTEGER NOT NULL,
  paid_at INTEGER NOT NULL
);
CREATE INDEX billing_payments_list ON billing_payments(workspace_id, paid_at, id);

CREATE TABLE credit_ledger (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id TEXT,
  kind TEXT NOT NULL CHECK (kind IN ('topup','grant','included','token','compute')),
  amount_micro INTEGER NOT NULL,
  input_tokens INTEGER NOT NULL DEFAULT 0,
  output_tokens INTEGER NOT NULL DEFAULT 0,
  cached_input_tokens INTEGER NOT NULL DEFAULT 0,
  estimated INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX credit_ledger_time ON credit_ledger(created_at);
CREATE INDEX credit_ledger_workspace ON credit_ledger(workspace_id, created_at);

CREATE TABLE bot_wallets (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  balance_micro INTEGER NOT NULL DEFAULT 0,
  trial_used INTEGER NOT NULL DEFAULT 0
);

ALTER TABLE bot_computers ADD COLUMN plan TEXT NOT NULL DEFAULT 'active';
ALTER TABLE bot_computers ADD COLUMN trial_ends_at INTEGER;
ALTER TABLE bot_computers ADD COLUMN vcpu INTEGER NOT NULL DEFAULT 1;
ALTER TABLE bot_computers ADD COLUMN mem_mb INTEGER NOT NULL DEFAULT 2048;
ALTER TABLE bot_computers ADD COLUMN disk_gb INTEGER NOT NULL DEFAULT 10;
ALTER TABLE bot_computers ADD COLUMN slots INTEGER NOT NULL DEFAULT 5;
ALTER TABLE bot_computers ADD COLUMN run_mode TEXT NOT NULL DEFAULT 'eco';
ALTER TABLE bot_computers ADD COLUMN idle_minutes INTEGER NOT NULL DEFAULT 30;
ALTER TABLE bot_computers ADD COLUMN started_at INTEGER;
ALTER TABLE bot_computers ADD COLUMN active_at INTEGER;
ALTER TABLE bot_computers ADD COLUMN billed_until INTEGER NOT NULL DEFAULT 0;
ALTER TABLE bot_computer_bots ADD COLUMN model TEXT NOT NULL DEFAULT 'flow';
ALTER TABLE bot_computer_bots ADD COLUMN mascot_variant TEXT NOT NULL DEFAULT 'original';

CREATE TABLE ops_mail (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('signup','billing')),
  ref TEXT NOT NULL,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  recipient TEXT NOT NULL,
  subject TEXT,
  created_at INTEGER NOT NULL,
  sent_at INTEGER,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  UNIQUE (kind, ref, recipient)
);
CREATE INDEX ops_mail_time ON ops_mail(created_at);
`,
  },
  {
    id: 6,
    name: 'one-time codes bound to the address they were mailed to',
    // Codes issued before this step name no address and so prove none: they no longer redeem.
    sql: `ALTER TABLE one_time_codes ADD COLUMN email TEXT;`,
  },
  {
    id: 7,
    name: 'messages and agent actions by author, for the per-agent figures',
    sql: `
CREATE INDEX messages_member ON messages(member_id, created_at, deleted_at);
CREATE INDEX agent_actions_agent ON agent_actions(agent_member_id, workspace_id, created_at);
`,
  },
];

export function migrate(db: Database.Database): void {
  db.exec('CREATE TABLE IF NOT EXISTS schema_migrations (id INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER NOT NULL)');
  const done = new Set(db.prepare('SELECT id FROM schema_migrations').pluck().all() as number[]);
  const record = db.prepare('INSERT INTO schema_migrations (id, name, applied_at) VALUES (?, ?, ?)');
  for (const step of MIGRATIONS) {
    if (done.has(step.id)) continue;
    db.transaction(() => {
      db.exec(step.sql);
      record.run(step.id, step.name, Date.now());
    })();
  }
}
