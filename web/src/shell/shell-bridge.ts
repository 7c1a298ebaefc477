/**
 * The page's view of the desktop shell: page commands answered once (with a
 * JSON value or a rejection whose value is a text such as "not_allowed"), and
 * events whose handlers receive the payload alone.
 *
 * This is the interface only. Its implementation over the shell's script
 * message handler, and the browser's absence of it, come with the boot
 * sequence; nothing here pretends to talk to a shell.
 */
export interface ShellBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Registers a handler; answers the function that removes it. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}
