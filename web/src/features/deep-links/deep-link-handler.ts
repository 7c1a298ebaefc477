import { redactDeepLink, type DeepLink } from './deep-link';

export type LinkNotice = 'other_workspace' | 'not_found';

export interface ConversationInfo {
  kind: string;
  memberIds: string[];
}

/** What the handler needs from the page around it. */
export interface DeepLinkEnvironment {
  isLoggedIn: () => boolean;
  currentWorkspaceId: () => string | null;
  myMemberId: () => string | null;
  /** The cached conversation list entry of an id, or null. */
  conversation: (id: string) => ConversationInfo | null;
  /** Fetches the conversation list into its cache entry at once. */
  refreshConversations: () => Promise<unknown>;
  navigate: (path: string) => void;
  notice: (kind: LinkNotice) => void;
  log: (text: string) => void;
  loginProof: (userCode: string, proof: string) => void;
}

export const consoleLog = (text: string) => console.info('[shell] ' + text);

/**
 * Acts on links from the shell; keeps one link while signed out and opens it after sign-in.
 * Opening a link may wait for the conversation list; a link opened meanwhile replaces it, and the
 * replaced one then neither navigates nor raises a notice, so the user lands where the newest link leads.
 */
export class DeepLinkHandler {
  private pending: DeepLink | null = null;
  private opening = 0;

  constructor(private readonly env: DeepLinkEnvironment) {}

  async handle(link: DeepLink): Promise<void> {
    this.env.log('deeplink ' + redactDeepLink(link));
    if (link.kind === 'login') {
      this.env.loginProof(link.userCode, link.proof);
      return;
    }
    if (!this.env.isLoggedIn()) {
      this.pending = link;
      this.env.navigate('/login');
      return;
    }
    await this.open(link);
  }

  async onLoggedIn(): Promise<void> {
    const link = this.pending;
    if (!link || !this.env.isLoggedIn()) return;
    this.pending = null;
    this.env.log('deeplink resumed after login ' + redactDeepLink(link));
    await this.open(link);
  }

  async open(link: DeepLink): Promise<void> {
    // A sign-in link opens nothing, so it replaces nothing either.
    if (link.kind === 'login') return;
    const attempt = ++this.opening;
    if (link.kind === 'invite') {
      this.env.navigate('/invite/' + link.token);
      return;
    }
    if (link.workspaceId !== this.env.currentWorkspaceId()) {
      this.env.notice('other_workspace');
      return;
    }
    let conversation = this.env.conversation(link.conversationId);
    if (!conversation) {
      try {
        await this.env.refreshConversations();
      } catch {
        // A failed refresh is the same as a conversation that is not there.
      }
      if (attempt !== this.opening) return;
      conversation = this.env.conversation(link.conversationId);
    }
    if (!conversation) {
      this.env.notice('not_found');
      return;
    }
    if (conversation.kind === 'channel') {
      this.env.navigate('/c/' + link.conversationId);
      return;
    }
    const me = this.env.myMemberId();
    const other = conversation.memberIds.find((id) => id !== me);
    this.env.navigate('/d/' + (other ?? me ?? ''));
  }
}
