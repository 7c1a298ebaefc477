// Shapes of the chat server's JSON answers, shared by the page and the server.
// Times are ISO 8601 texts in UTC unless a field says otherwise.

export interface ErrorBody {
  error: string;
  [extra: string]: unknown;
}

export type WorkspaceRole = 'admin' | 'member' | 'guest';

export interface UserRecord {
  id: string;
  name: string;
  handle: string;
  email: string;
  emailVerified: boolean;
  /** False for an account made through a sign-in provider that never set a password of its own. */
  hasPassword: boolean;
  avatarColor: string;
  avatarUrl: string | null;
  statusEmoji: string | null;
  statusText: string | null;
  statusExpiresAt: string | null;
  uiLanguage: string | null;
}

export interface WorkspaceEntry {
  id: string;
  name: string;
  handle: string;
  role: WorkspaceRole;
  mission: string | null;
  budgetUsdMonth: number | null;
}

export interface MeAnswer {
  user: UserRecord;
  workspaceId?: string;
  memberId?: string;
  spectator: boolean;
  workspaces: WorkspaceEntry[];
}

export interface AuthConfig {
  mode: 'local' | 'vellicor';
  localAccount: boolean;
  vellicorLogin: boolean;
  googleLogin: boolean;
  appleWebLogin: boolean;
  inviteLinks: boolean;
  memberPolicy: 'moderated' | 'open';
}

export type SessionKind = 'token' | 'cookie';

/** Answer of every call that opens a session. `sessionToken` only in token sessions. */
export interface SessionAnswer {
  sessionToken?: string;
  workspaceId: string | null;
  user: UserRecord;
}

export interface SignupAnswer extends SessionAnswer {
  emailVerificationRequired: boolean;
}

export interface DeviceStartAnswer {
  deviceCode: string;
  userCode: string;
  verifyUrl: string;
  expiresInSec: number;
  intervalSec: number;
}

export type DevicePollStatus = 'pending' | 'approved' | 'expired' | 'not_found' | 'denied';

export interface DevicePollAnswer {
  status: DevicePollStatus;
  sessionToken?: string;
  workspaceId?: string | null;
}

export interface ProviderStartAnswer {
  id: string;
  url: string;
  ticket: string;
  expiresInSec: number;
}

export interface TicketAnswer {
  ticket: string;
}

export interface FileTokenAnswer {
  token: string;
  expiresInSec: number;
}

export interface Attachment {
  key: string;
  name: string;
  contentType: string;
  size: number;
  url: string;
  width?: number;
  height?: number;
}

export interface Reaction {
  emoji: string;
  memberId: string;
}

/** The longest message text (`bodyMd`, in UTF-16 code units) the server accepts. */
export const MESSAGE_BODY_MAX = 40_000;

export interface Message {
  id: string;
  conversationId: string;
  memberId: string;
  parentId: string | null;
  bodyMd: string;
  attachmentsJson: Attachment[];
  mentions: string[];
  ts: string;
  reactions: Reaction[];
  replyCount: number;
  /** Increasing within the conversation; the server always sends it (optimistic copies on the page have none). */
  seq?: number;
  editedAt?: string | null;
  deletedAt?: string | null;
  pinnedAt?: string | null;
  pinnedBy?: string | null;
}

export type ConversationKind = 'channel' | 'dm';

export interface Conversation {
  id: string;
  kind: ConversationKind;
  name?: string;
  topic?: string;
  memberIds: string[];
  muted: boolean;
  archived: boolean;
  unreadCount: number;
  unreadMentions: number;
  lastMessageAt?: string;
  lastReadAt?: string;
}

export interface ConversationList {
  conversations: Conversation[];
}

export interface ConversationMember {
  memberId: string;
  role: 'admin' | 'member';
}

export interface ConversationDetail {
  conversation: Conversation;
  members: ConversationMember[];
}

export interface CreatedId {
  id: string;
}

export interface MessagePage {
  messages: Message[];
  hasMore: boolean;
}

export interface AroundWindow {
  messages: Message[];
  targetId: string;
  hasEarlier: boolean;
  parentId: string | null;
  parentMessage: Message | null;
}

export interface SentMessage {
  message: Message;
}

export interface PinList {
  pins: Message[];
}

export interface HumanMember {
  memberId: string;
  id: string;
  kind: 'user';
  name: string;
  handle: string;
  email: string;
  role: WorkspaceRole;
  title: string | null;
  avatarColor: string;
  avatarUrl: string | null;
  statusEmoji: string | null;
  statusText: string | null;
  statusExpiresAt: string | null;
}

export interface AgentMember {
  memberId: string;
  agentId: string;
  kind: 'agent';
  name: string;
  handle: string;
  title: string | null;
  brief: string | null;
  status: string;
  avatarColor: string;
}

export interface MemberDirectory {
  humans: HumanMember[];
  agents: AgentMember[];
}

export interface OrgNode {
  memberId: string;
  name: string;
  handle: string;
  avatarColor: string;
  kind: 'user' | 'agent';
  status: string | null;
  title: string | null;
  reportsTo: string | null;
}

export interface OrgAnswer {
  nodes: OrgNode[];
}

export interface SearchMatch {
  id: string;
  /** A snippet whose matched passages are enclosed by U+2063. */
  bodyMd: string;
  ts: string;
  author: { name: string; handle: string };
  conversation: { id: string; kind: ConversationKind; name: string | null; otherMemberId: string | null };
}

export interface SearchAnswer {
  matches: SearchMatch[];
}

export interface FileEntry {
  key: string;
  name: string;
  contentType: string;
  size: number;
  url: string;
  exists: boolean;
  source: 'message' | 'task_comment';
  messageId?: string;
  commentId?: string;
  taskId?: string;
  taskTitle?: string;
  conversationId?: string;
  conversationKind?: ConversationKind;
  conversationName?: string | null;
  conversationOtherMemberId?: string | null;
  author: { name: string; handle: string; kind: 'user' | 'agent' };
  ts: string;
}

export interface FileList {
  files: FileEntry[];
}

export interface Notification {
  id: string;
  kind: string;
  title: string;
  body?: string;
  link?: string;
  conversationId?: string;
  taskId?: string;
  readAt: string | null;
  createdAt: string;
}

export interface NotificationList {
  notifications: Notification[];
  hasMore: boolean;
  nextBefore: string | null;
}

export interface Block {
  memberId: string;
  createdAt: string;
}

export interface BlockList {
  blocks: Block[];
}

export type ReportReason = 'spam' | 'harassment' | 'inappropriate' | 'other';

export interface Report {
  id: string;
  reason: ReportReason;
  createdAt: string;
  targetKind: 'message' | 'member';
  reporter: { name: string };
  targetName: string;
  snapshot:
    | { name: string; conversationKind: ConversationKind; conversationName: string | null; text: string }
    | { name: string; statusEmoji: string | null; statusText: string | null; avatarUrl: string | null };
  note: string;
  status: 'open' | 'closed';
  resolution: 'dismiss' | 'handled' | 'remove_message' | null;
  resolvedAt: string | null;
}

export interface ReportList {
  reports: Report[];
}

export interface LinkPreview {
  host: string;
  title?: string;
  description?: string;
  siteName?: string;
  image?: string;
}

export interface LinkPreviewAnswer {
  preview: LinkPreview | null;
}

export interface TranslationAnswer {
  text: string;
  source?: string;
  same?: boolean;
}

export interface AdminAccess {
  allowed: boolean;
}

export interface RegistrationOpen {
  open: boolean;
}

export interface UnreadFromAnswer {
  conversationId: string;
}
