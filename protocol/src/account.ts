// Account, profile, workspace administration and invitation answers, and the
// realtime events that tell other members about such changes. The events are
// type aliases, so that the publisher's open event type takes them as they are.
import type { HumanMember, UserRecord, WorkspaceRole } from './api.js';

/** Status limits, counted in Unicode code points. */
export const STATUS_TEXT_MAX = 100;
export const STATUS_EMOJI_MAX = 32;
/** How far ahead a status may be set to clear: 365 days. */
export const STATUS_EXPIRY_MAX_MS = 31_536_000_000;
/** Largest profile photo, in bytes (2 MiB). */
export const AVATAR_MAX_BYTES = 2_097_152;
export const MISSION_MAX = 2000;
export const TEAM_NAME_MAX = 100;
/** What an invitation token looks like (base64url, as issued); anything else was never issued. */
export const INVITE_TOKEN_PATTERN = /^[A-Za-z0-9_-]{16,128}$/;

/** Answer of the profile, status and photo changes: the whole user as `/me` has it. */
export interface UserAnswer {
  user: UserRecord;
}

/** One person of a workspace as the members admin lists them. */
export interface WorkspaceMemberRole {
  userId: string;
  memberId: string;
  role: WorkspaceRole;
}

export interface WorkspaceMembersAnswer {
  members: WorkspaceMemberRole[];
}

/** A pending e-mail invitation of the current workspace (expired ones included until revoked). */
export interface PendingInvite {
  id: string;
  email: string;
  createdAt: string;
  expiresAt: string;
}

export interface PendingInviteList {
  invites: PendingInvite[];
}

/** Answer of an e-mail invitation and of its resend; `emailSent` false means the mail could not be delivered. */
export interface EmailInviteAnswer {
  inviteUrl: string;
  emailSent: boolean;
}

export interface InviteLinkEntry {
  id: string;
  expiresAt: string;
  revokedAt: string | null;
}

export interface InviteLinkList {
  links: InviteLinkEntry[];
}

export interface InviteLinkCreated {
  inviteLinkId: string;
  inviteUrl: string;
  expiresAt: string;
}

export type InvitationKind = 'link' | 'email';

/** GET "/invite/{token}": what an invitation opens, and how it relates to the signed-in viewer. */
export interface InvitationAnswer {
  kind: InvitationKind;
  workspace: { id: string; name: string; handle: string } | null;
  /** The invited address: in full for the addressee, masked for anyone else; null for links. */
  emailHint: string | null;
  viewer: { email: string; alreadyMember: boolean; emailMatches: boolean } | null;
}

/** Why an account cannot be deleted yet, with the teams that need attention. */
export type AccountDeletionBlock = 'admin_required' | 'billing_active' | 'agents_present' | 'bots_present';

export interface AccountDeletionBlocked {
  error: AccountDeletionBlock;
  workspaces: { id: string; name: string }[];
}

/** A person's profile, status, photo or role changed; sent to the workspace's members. */
export type MemberUpdatedEvent = {
  type: 'member.updated';
  workspaceId: string;
  member: HumanMember;
};

/** Someone joined the workspace (an accepted invitation). */
export type MemberJoinedEvent = {
  type: 'member.joined';
  workspaceId: string;
  member: HumanMember;
};

/** A person left the workspace (removed by an admin, or their account was deleted). */
export type MemberRemovedEvent = {
  type: 'member.removed';
  workspaceId: string;
  memberId: string;
};

/** The workspace's mission or monthly agent budget changed. */
export type WorkspaceUpdatedEvent = {
  type: 'workspace.updated';
  workspaceId: string;
  mission: string | null;
  budgetUsdMonth: number | null;
};

export type AccountEvent = MemberUpdatedEvent | MemberJoinedEvent | MemberRemovedEvent | WorkspaceUpdatedEvent;
