import { parseDeepLink, type DeepLink } from './deep-link';

export const SHELL_LINK_BUFFER_SIZE = 8;

type Handler = (text: string) => void;

let handler: Handler | null = null;
let buffer: string[] = [];

/** A link text from the shell: to the handler, or kept (the first 8) until one is installed. */
export function queueShellLink(text: string): void {
  if (handler) {
    handler(text);
    return;
  }
  if (buffer.length < SHELL_LINK_BUFFER_SIZE) buffer.push(text);
}

/**
 * The conversation the newest held link opens, or null: the page's start loads it ahead while the links
 * wait for their handler (the newest is the one that wins when they are handled).
 */
export function heldLinkConversation(): string | null {
  for (let i = buffer.length - 1; i >= 0; i--) {
    const link = parseDeepLink(buffer[i]!);
    if (link?.kind === 'conversation') return link.conversationId;
    if (link && link.kind !== 'login') return null;
  }
  return null;
}

/** Installs a handler and hands it the buffered texts in arrival order; null uninstalls it. */
export function setShellLinkHandler(next: Handler | null): void {
  handler = next;
  if (!next) return;
  const held = buffer;
  buffer = [];
  for (const text of held) next(text);
}

/** The handler that parses each text and drops malformed ones with a warning. */
export function shellLinkHandler(handle: (link: DeepLink) => void): Handler {
  return (text) => {
    const link = parseDeepLink(text);
    if (!link) {
      console.warn('[shell] ignored a malformed deep link');
      return;
    }
    handle(link);
  };
}

export function resetShellLinksForTesting(): void {
  handler = null;
  buffer = [];
}
