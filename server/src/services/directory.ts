import type Database from 'better-sqlite3';
import type { AgentMember, HumanMember, MemberDirectory } from '@tidewren/protocol/src/api.js';
import { activeStatusOf, avatarUrlOf } from './accounts.js';
import type { MemberRow } from './principal.js';

/** A member with what its account adds to the directory entry: address, photo and status. */
type DirectoryRow = MemberRow & {
  email: string | null;
  avatar_key: string | null;
  status_emoji: string | null;
  status_text: string | null;
  status_expires_at: number | null;
};

const DIRECTORY_SELECT = `SELECT m.*, u.email AS email, u.avatar_key, u.status_emoji, u.status_text, u.status_expires_at
  FROM members m LEFT JOIN users u ON u.id = m.user_id`;

/** A person's directory entry; an expired status reads as none, as it does on the account's own record. */
function toHuman(m: DirectoryRow, now: number): HumanMember {
  return {
    memberId: m.id,
    id: m.user_id ?? '',
    kind: 'user',
    name: m.name,
    handle: m.handle,
    email: m.email ?? '',
    role: m.role,
    title: m.title,
    avatarColor: m.avatar_color,
    avatarUrl: avatarUrlOf(m.avatar_key),
    ...activeStatusOf(m, now),
  };
}

function toAgent(m: DirectoryRow): AgentMember {
  return {
    memberId: m.id,
    agentId: m.agent_id ?? m.id,
    kind: 'agent',
    name: m.name,
    handle: m.handle,
    title: m.title,
    brief: m.brief,
    status: m.agent_status ?? 'active',
    avatarColor: m.avatar_color,
  };
}

/** The workspace's people and agents who have not been removed, by name. */
export function memberDirectory(db: Database.Database, workspaceId: string, now: number): MemberDirectory {
  const rows = db
    .prepare(`${DIRECTORY_SELECT} WHERE m.workspace_id = ? AND m.removed_at IS NULL ORDER BY m.name COLLATE NOCASE, m.id`)
    .all(workspaceId) as DirectoryRow[];
  const out: MemberDirectory = { humans: [], agents: [] };
  for (const m of rows) {
    if (m.kind === 'agent') out.agents.push(toAgent(m));
    else out.humans.push(toHuman(m, now));
  }
  return out;
}

/** A person's entry as the members directory shows it (photo and live status included), or null for none. */
export function humanEntry(db: Database.Database, memberId: string, now: number): HumanMember | null {
  const m = db.prepare(`${DIRECTORY_SELECT} WHERE m.id = ? AND m.kind = 'user'`).get(memberId) as DirectoryRow | undefined;
  return m ? toHuman(m, now) : null;
}
