// The server origin the page has accepted, the addresses derived from it, and
// the session mode. In the shell the boot sequence sets the origin from the
// shell's configuration; in a browser served by the chat server nothing is set
// and every address is relative to the page.

import { isShellHost } from '../../host/is-shell-host';

export const LOOPBACK_HOSTS = ['localhost', '127.0.0.1', '[::1]'] as const;

/** Build-time settings; all absent in this build, so their defaults apply. */
export interface BuildSettings {
  API_URL?: string | undefined;
  WS_URL?: string | undefined;
  SESSION_MODE?: string | undefined;
}

const fromEnv = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

// Outside the bundler (a plain Node script) there is no build environment.
const env: Partial<ImportMetaEnv> = (import.meta as { env?: ImportMetaEnv }).env ?? {};

let settings: BuildSettings = {
  API_URL: fromEnv(env.VITE_API_URL),
  WS_URL: fromEnv(env.VITE_WS_URL),
  SESSION_MODE: fromEnv(env.VITE_SESSION_MODE),
};

let serverOrigin: string | null = null;

/** Accepts https, or http on a loopback host, with no credentials, path, query or fragment. */
export function setServerOrigin(text: string | null): boolean {
  if (text === null) {
    serverOrigin = null;
    return true;
  }
  if (typeof text !== 'string') return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  const loopback = (LOOPBACK_HOSTS as readonly string[]).includes(url.hostname);
  if (!(url.protocol === 'https:' || (url.protocol === 'http:' && loopback))) return false;
  if (url.username || url.password || url.search || url.hash || url.pathname !== '/') return false;
  if (text.includes('?') || text.includes('#')) return false;
  serverOrigin = url.origin;
  return true;
}

export function getServerOrigin(): string | null {
  return serverOrigin;
}

export function apiBase(): string {
  if (serverOrigin) return serverOrigin + '/api';
  return settings.API_URL ?? '/api';
}

function pageLocation(): { protocol: string; host: string; origin: string } {
  const loc = globalThis.location as Location | undefined;
  return { protocol: loc?.protocol ?? 'http:', host: loc?.host ?? 'localhost', origin: loc?.origin ?? 'http://localhost' };
}

export function wsUrl(): string {
  if (serverOrigin) return serverOrigin.replace(/^http/, 'ws') + '/events';
  const value = settings.WS_URL ?? '/events';
  if (/^wss?:\/\//i.test(value)) return value;
  const page = pageLocation();
  const scheme = page.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${page.host}${value.startsWith('/') ? value : '/' + value}`;
}

export function sseUrl(): string {
  return wsUrl().replace(/^ws/, 'http') + '/stream';
}

/** Pins an address to the server: only its path and query are kept. */
export function absoluteUrl(text: string): string {
  let url: URL;
  try {
    url = new URL(text, pageLocation().origin);
  } catch {
    return text;
  }
  const rest = url.pathname + url.search;
  if (serverOrigin) return serverOrigin + rest;
  const base = apiBase();
  if (/^https?:\/\//i.test(base)) {
    try {
      return new URL(base).origin + rest;
    } catch {
      return rest;
    }
  }
  return rest;
}

export type SessionMode = 'token' | 'cookie';

export function sessionMode(): SessionMode {
  const forced = settings.SESSION_MODE?.trim().toLowerCase();
  if (forced === 'token' || forced === 'cookie') return forced;
  return isShellHost() ? 'token' : 'cookie';
}

export function setBuildSettingsForTesting(next: BuildSettings): void {
  settings = { ...next };
  serverOrigin = null;
}
