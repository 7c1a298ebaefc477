// The operator console's answers (under "/admin"; operators only). Amounts are
// micro-US-dollars; times are ISO-8601 texts; periods are counted in Korean time.

export type AdminDays = 7 | 30 | 90;

export interface AdminMailRecord {
  id: string;
  /** The customer the mail is about (a person, or a team for billing notices). */
  name: string;
  email: string;
  recipient?: string;
  kind: 'billing' | 'signup';
  subject?: string;
  createdAt: string;
  sentAt?: string;
  attempts: number;
  lastError?: string;
}

export interface AdminOverview {
  days: AdminDays;
  generatedAt: string;
  billingEnabled: boolean;
  mailConfigured: boolean;
  totals: {
    users: number;
    newUsers: number;
    activeUsers: number;
    teams: number;
    activeTeams: number;
    humanMessages: number;
    botMessages: number;
    verifiedUsers: number;
    activatedTeams: number;
    agents: number;
    bots: number;
    runningWorkspaces: number;
    botWorkspaces: number;
    inputTokens: number;
    outputTokens: number;
    cachedInputTokens: number;
    estimatedEvents: number;
    tokenSpendMicro: number;
    computeSpendMicro: number;
    topupMicro: number;
  };
  /** One entry per Korean calendar day of the period, oldest first; `date` is "YYYY-MM-DD". */
  series: { date: string; signups: number; humanMessages: number }[];
  subscriptions: { active: number; pastDue: number; ended: number };
  mail: { pending: number; sent: number; failed: number; recent: AdminMailRecord[] };
}

export type AdminSubscription = 'active' | 'past_due' | 'ended' | 'none';

export interface AdminTeamRow {
  id: string;
  name: string;
  ownerName?: string;
  ownerEmail?: string;
  createdAt: string;
  people: number;
  activePeople: number;
  bots: number;
  messages: number;
  inputTokens: number;
  outputTokens: number;
  spendMicro: number;
  balanceMicro: number;
  subscription: AdminSubscription;
}

export interface AdminUserRow {
  id: string;
  name: string;
  email: string;
  verified: boolean;
  createdAt: string;
  teams: number;
  lastActiveAt: string | null;
}

export interface AdminPage<T> {
  items: T[];
  page: number;
  pageSize: number;
  total: number;
}

export type AdminTeamPage = AdminPage<AdminTeamRow>;
export type AdminUserPage = AdminPage<AdminUserRow>;
