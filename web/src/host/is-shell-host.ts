/** The global the desktop shell injects into the application's own page, and only there. */
export const SHELL_GLOBAL = '__LARKSPIN__';

/**
 * Whether the page runs inside the desktop shell: the shell's injected global
 * is a property of the given global object (by default the page's own).
 */
export function isShellHost(host: object = globalThis): boolean {
  return SHELL_GLOBAL in host;
}
