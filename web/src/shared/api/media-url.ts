import { fileToken } from './file-token';
import { absoluteUrl, sessionMode, type SessionMode } from './server-origin';

export interface FileTokenOptions {
  mode: SessionMode;
  token: string | null;
  absolute?: (address: string) => string;
}

/** A server file address made absolute, with the file token in token sessions. */
export function withFileToken(address: string, { mode, token, absolute = absoluteUrl }: FileTokenOptions): string {
  if (address === '') return '';
  const url = absolute(address);
  if (mode !== 'token' || !token) return url;
  return `${url}${url.includes('?') ? '&' : '?'}ft=${encodeURIComponent(token)}`;
}

export function mediaUrl(address: string): string {
  return withFileToken(address, { mode: sessionMode(), token: fileToken.current() });
}
