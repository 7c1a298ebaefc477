/**
 * Whether the page runs inside the desktop shell: the shell's web view gives
 * its pages the script message handler "larkspin" (the page's one way to reach
 * the shell); a browser has no such handler.
 */
export function isShellHost(): boolean {
  const w = globalThis as { webkit?: { messageHandlers?: Record<string, unknown> } };
  return w.webkit?.messageHandlers?.larkspin != null;
}
