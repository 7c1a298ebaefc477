// Who may do what with an invitation, and how a phone hands it to the mobile app.
import { INVITE_TOKEN_PATTERN, type InvitationAnswer } from '../../../../protocol/src/account';
import type { AuthConfig } from '../../../../protocol/src/api';

/** The mobile application's package, its store addresses (none yet) and the page Android falls back to. */
export const MOBILE_APP = {
  packageId: 'app.tidewren.mobile',
  storeUrl: { ios: '', android: '' } as Record<MobilePlatform, string>,
  downloadPageUrl: 'https://tidewren.example/download',
};

export type MobilePlatform = 'ios' | 'android';
export type InviteSignInRoute = 'local' | 'vellicor' | 'unavailable';

/** How a signed-out visitor gets an account for this invitation. */
export function inviteSignInRoute(
  invitation: Pick<InvitationAnswer, 'kind'>,
  config: Pick<AuthConfig, 'localAccount' | 'mode' | 'vellicorLogin'>,
): InviteSignInRoute {
  if (config.localAccount) return 'local';
  if (config.mode === 'vellicor' || invitation.kind === 'link') return config.vellicorLogin ? 'vellicor' : 'unavailable';
  return 'local';
}

/** Whether the signed-in viewer can join as themselves: not yet a member, and a link or an invitation to their address. */
export function canAcceptAsSelf(invitation: Pick<InvitationAnswer, 'kind' | 'viewer'>): boolean {
  const viewer = invitation.viewer;
  if (!viewer || viewer.alreadyMember) return false;
  return invitation.kind === 'link' || viewer.emailMatches;
}

export interface BrowserFacts {
  userAgent: string;
  platform: string;
  maxTouchPoints: number;
}

/** The phone (or tablet) the page runs on, if any; an iPad that says it is a Mac is known by its touch points. */
export function mobilePlatform(facts: BrowserFacts): MobilePlatform | null {
  const agent = facts.userAgent.toLowerCase();
  const platform = facts.platform.toLowerCase();
  if (agent.includes('android')) return 'android';
  if (['iphone', 'ipad', 'ipod'].some((word) => agent.includes(word) || platform.includes(word))) return 'ios';
  if (platform === 'macintel' && facts.maxTouchPoints > 1) return 'ios';
  return null;
}

export function browserFacts(): BrowserFacts {
  if (typeof navigator === 'undefined') return { userAgent: '', platform: '', maxTouchPoints: 0 };
  return { userAgent: navigator.userAgent ?? '', platform: navigator.platform ?? '', maxTouchPoints: navigator.maxTouchPoints ?? 0 };
}

/** The address that opens the invitation in the mobile app, or null without a phone or with a token of the wrong shape. */
export function openInAppLink(token: string, platform: MobilePlatform | null, app: typeof MOBILE_APP = MOBILE_APP): string | null {
  // Only the issued alphabet goes into the link: nothing in the token can break out of it.
  if (platform === null || !INVITE_TOKEN_PATTERN.test(token)) return null;
  if (platform === 'ios') return 'tidewren://invite/' + token;
  const fallback = app.storeUrl.android || app.downloadPageUrl;
  return `intent://invite/${token}#Intent;scheme=tidewren;package=${app.packageId};S.browser_fallback_url=${encodeURIComponent(fallback)};end`;
}
