// Agents, their runs, the team's linked bots, the bot sources of a user, the
// analytics of a workspace and the reporting lines of the org chart.

export const CHAIN_PAUSE_MAX = 10000;
export const CHAIN_PAUSE_DEFAULT = 100;
export const BUDGET_MAX_USD = 1_000_000;
export const LISTEN_MODES = ['mention', 'thread', 'all'] as const;
export type ListenMode = (typeof LISTEN_MODES)[number];
export type RunState = 'running' | 'stopped' | 'starting' | 'stopping' | 'unknown';

/** One entry of GET "/agents". `id` is the agent id every agent route takes. */
export interface AgentSummary {
  id: string;
  memberId: string;
  name: string;
  handle: string;
  avatarColor: string;
  status: string;
  title: string | null;
  /** True for a bot linked into the team from a bot workspace. */
  linked: boolean;
}

export interface AgentsAnswer {
  agents: AgentSummary[];
}

/** The configuration keys an owner edits; other keys are kept as they are. */
export interface AgentConfig {
  dmPolicy?: 'owner' | 'team';
  /** 0 = no limit, else 1 to CHAIN_PAUSE_MAX. */
  chainPauseAt?: number;
  [key: string]: unknown;
}

export interface AgentProfile {
  id: string;
  memberId: string;
  name: string;
  handle: string;
  status: string;
  avatarColor: string;
  brief: string | null;
  configJson: AgentConfig;
}

export interface AgentRun {
  id: string;
  /** "ok", "failed" or "running". */
  status: string;
  trigger: string;
  errorText: string | null;
  traceJson: string[];
  summary: string | null;
  startedAt: string;
  /** Null while the run has not finished. */
  durationSec: number | null;
}

/** GET "/agents/{id}": the newest runs first; older ones through GET "/agents/{id}/runs?cursor=". */
export interface AgentDetail {
  agent: AgentProfile;
  channels: { id: string; name: string }[];
  recentRuns: AgentRun[];
  recentRunsNextCursor: string | null;
}

/** GET "/agents/{id}/runs" (`cursor`, `limit` 1 to 100, 50 by default). */
export interface AgentRunsPage {
  runs: AgentRun[];
  nextCursor: string | null;
}

/** PATCH "/agents/{id}": only the changed keys. */
export interface AgentPatchBody {
  config?: { dmPolicy?: 'owner' | 'team'; chainPauseAt?: number };
  brief?: string | null;
}

/** One entry of GET "/vellicor-bots". Money in US dollars. */
export interface LinkedBot {
  agentId: string;
  memberId: string;
  name: string;
  handle: string;
  listen: ListenMode;
  /** Null = unlimited. */
  budgetUsdMonth: number | null;
  spentUsdMonth: number;
  ownerIsMe: boolean;
  canDm: boolean;
  stale: boolean;
  runState: RunState;
}

export interface LinkedBotsAnswer {
  items: LinkedBot[];
}

/** POST "/vellicor-bots". Without `budgetUsdMonth` the server's default budget applies; null = unlimited. */
export interface LinkBotBody {
  botWorkspaceId: string;
  botId: string;
  listen: ListenMode;
  budgetUsdMonth?: number | null;
}

export interface LinkBotAnswer {
  agent: LinkedBot;
}

/** PATCH "/vellicor-bots/{agentId}". */
export interface LinkedBotPatchBody {
  listen?: ListenMode;
  budgetUsdMonth?: number | null;
}

export interface LinkedBotPatchAnswer {
  agent: LinkedBot;
}

/** One of the signed-in user's bot computers (GET "/me/vellicor/bot-sources"). */
export interface BotSource {
  botWorkspaceId: string;
  name: string;
  runState: RunState;
  bots: { botId: string; name: string; linkedInTeam: boolean }[];
}

export interface BotSourcesAnswer {
  items: BotSource[];
}

export interface AnalyticsAgent {
  id: string;
  name: string;
  handle: string;
  avatarColor: string;
  status: string;
  tasksCompleted: number;
  tasksOpen: { backlog: number; in_progress: number; review: number };
  runs: { total: number; failed: number; byTrigger: Record<string, number> };
  actionsApplied: number;
  messages: number;
  taskComments: number;
  approvalsPending: number;
  costUsdMonth: number;
  budgetUsdMonth: number | null;
  pauseReason: 'budget' | null;
  lastActiveAt: string | null;
}

/** GET "/analytics?days=7|30|90" (30 without `days`). Money in US dollars. */
export interface AnalyticsAnswer {
  days: number;
  totals: {
    tasksCompleted: number;
    tasksCompletedByHumans: number;
    actionsApplied: number;
    runs: number;
    failedRuns: number;
    openTasks: number;
    costUsdMonth: number;
    costUsdRange: number;
  };
  /** One entry per UTC day, oldest first, ending today. */
  series: { date: string; byAgent: Record<string, number> }[];
  agents: AnalyticsAgent[];
  recentCompletions: { taskId: string; title: string; byHandle: string; byKind: 'user' | 'agent'; ts: string }[];
}

/** POST "/org/assign" (admins): `reportsTo` null puts the member at the top of the tree. */
export interface OrgAssignBody {
  memberId: string;
  reportsTo: string | null;
}
