// Realtime events as the page receives them after decoding (binary frames) or
// parsing (JSON text). `_c` is the resume cursor "epoch-seq" of events that
// the server logs; ephemeral events carry none.
import type { Message, Notification } from './api.js';

export type PresenceStatus = 'online' | 'away' | 'busy' | 'working' | 'idle' | 'offline';

export interface HelloEvent {
  type: 'hello';
  memberId: string;
  userId: string;
  subscribedConversations: string[];
  rt?: { v: number; resume: boolean; workspaceId: string; cursor: string | null };
}

export interface ResumeOkEvent {
  type: 'resume.ok';
  replayed: number;
  cursor: string;
}

export interface ResumeResyncEvent {
  type: 'resume.resync';
  reason: string;
  cursor: string | null;
}

export interface PingEvent {
  type: 'ping';
}

export interface MessageNewEvent {
  type: 'message.new';
  conversationId: string;
  message: Message;
}

export interface MessageEditedEvent {
  type: 'message.edited';
  conversationId: string;
  messageId: string;
  bodyMd: string;
  editedAt: string;
}

export interface MessageDeletedEvent {
  type: 'message.deleted';
  conversationId: string;
  messageId: string;
}

export interface ReactionToggledEvent {
  type: 'reaction.toggled';
  conversationId: string;
  messageId: string;
  memberId: string;
  emoji: string;
  added: boolean;
}

export interface TypingEvent {
  type: 'typing';
  conversationId: string;
  memberId: string;
}

export interface PresenceUpdateEvent {
  type: 'presence.update';
  memberId: string;
  status: PresenceStatus | null;
}

export interface ConversationReadEvent {
  type: 'conversation.read';
  conversationId: string;
  memberId: string;
  lastReadAt: string | null;
  unread: boolean;
}

export interface AgentRunStartedEvent {
  type: 'agent.run.started';
  conversationId: string | null;
  agentId: string;
  agentName: string | null;
  agentHandle: string | null;
  runId: string;
  trigger: string;
}

export interface AgentRunFinishedEvent {
  type: 'agent.run.finished';
  conversationId: string | null;
  agentId: string;
  runId: string;
  status: string;
  /** Only in the JSON form. */
  errors?: string[];
  agentName?: string;
  agentHandle?: string;
}

/** The kinds that have a fixed binary body. */
export type FixedEvent =
  | HelloEvent
  | ResumeOkEvent
  | ResumeResyncEvent
  | PingEvent
  | MessageNewEvent
  | MessageEditedEvent
  | MessageDeletedEvent
  | ReactionToggledEvent
  | TypingEvent
  | PresenceUpdateEvent
  | ConversationReadEvent
  | AgentRunStartedEvent
  | AgentRunFinishedEvent;

export interface AgentRunsSnapshotEvent {
  type: 'agent.runs.snapshot';
  runs: {
    runId: string;
    agentId: string;
    agentName: string;
    agentHandle: string;
    trigger: string;
    startedAt: string;
    conversationId: string | null;
  }[];
}

export interface MessagePinnedEvent {
  type: 'message.pinned';
  conversationId: string;
  messageId: string;
  pinnedAt: string | null;
  memberId: string | null;
}

export interface MembershipRevokedEvent {
  type: 'membership.revoked';
  scope: 'workspace' | 'conversation';
  conversationId: string | null;
}

export interface NotificationNewEvent {
  type: 'notification.new';
  notification: Notification;
}

export interface NotificationReadEvent {
  type: 'notification.read';
  notificationId: string | null;
}

/** The conversation's name, topic, archive state or members changed. */
export interface ConversationChangedEvent {
  type: 'conversation.updated';
  conversationId: string;
}

/** The receiver was added to a conversation by someone else (a new direct conversation, or a channel). */
export interface ConversationJoinedEvent {
  type: 'conversation.new';
  conversationId: string;
}

/** A file was removed from a message: its remaining attachments. */
export interface MessageAttachmentsEvent {
  type: 'message.attachments';
  conversationId: string;
  messageId: string;
  attachmentsJson: import('./api.js').Attachment[];
}

/** Events that travel only as JSON (a text frame or the generic body). */
export type JsonOnlyEvent =
  | AgentRunsSnapshotEvent
  | MessagePinnedEvent
  | MembershipRevokedEvent
  | NotificationNewEvent
  | NotificationReadEvent
  | ConversationChangedEvent
  | ConversationJoinedEvent
  | MessageAttachmentsEvent
  | import('./tasks.js').BoardEvent;

/** Every event kind named here; `type` discriminates. */
export type RealtimeEvent = FixedEvent | JsonOnlyEvent;

/** Any event as it travels, including kinds of later screens (tasks, goals, approvals). */
export interface OtherEvent {
  type: string;
  [member: string]: unknown;
}

export type AnyRealtimeEvent = RealtimeEvent | OtherEvent;

/** What the page may send on a WebSocket. */
export interface SubscribeMessage {
  type: 'subscribe';
  conversationId: string;
}
