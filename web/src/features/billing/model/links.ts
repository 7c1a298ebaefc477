// Which addresses from the server the billing screens follow or link to.
import { currentHost } from '../../../host/host';
import { getServerOrigin } from '../../../shared/api/server-origin';

const env: Partial<ImportMetaEnv> = (import.meta as { env?: ImportMetaEnv }).env ?? {};

/** The payment provider's receipt host (a build setting). */
export const RECEIPT_HOST = typeof env.VITE_RECEIPT_HOST === 'string' && env.VITE_RECEIPT_HOST !== '' ? env.VITE_RECEIPT_HOST : 'receipts.tidewren.example';

function parse(text: unknown): URL | null {
  if (typeof text !== 'string' || text === '') return null;
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** An "Invoice" link only to https on the receipt host, with no user name, password or port. */
export function receiptLinkAllowed(url: unknown, host: string = RECEIPT_HOST): boolean {
  const parsed = parse(url);
  if (!parsed) return false;
  return parsed.protocol === 'https:' && parsed.hostname === host.toLowerCase() && parsed.port === '' && parsed.username === '' && parsed.password === '';
}

/**
 * A checkout, portal or top-up address is followed only over https, or on the
 * page's own origin or the chat server's (the local payment pages); never a
 * script address or anything else the page would run in its own origin.
 */
export function billingUrlAllowed(url: unknown, origins: readonly (string | null)[] = [pageOrigin(), getServerOrigin()]): url is string {
  const parsed = parse(url);
  if (!parsed || parsed.username !== '' || parsed.password !== '') return false;
  if (parsed.protocol === 'https:') return true;
  if (parsed.protocol !== 'http:') return false;
  return origins.some((o) => o !== null && o === parsed.origin);
}

function pageOrigin(): string | null {
  return typeof window !== 'undefined' && window.location ? window.location.origin : null;
}

export interface OpenDeps {
  openExternal: (url: string) => Promise<boolean>;
  /** Takes the page itself to the address; null where the page may not leave (the shell's web view). */
  navigate: ((url: string) => void) | null;
}

const defaultDeps = (): OpenDeps => {
  const host = currentHost();
  return {
    openExternal: (url) => host.openExternal(url),
    navigate: host.pageMayLeave ? (url) => window.location.assign(url) : null,
  };
};

/**
 * Opens a returned payment address: with the system's browser when the host
 * has one, else (or when that fails) the page goes there itself where it may.
 * Answers false for an address that is not followed at all and for one that
 * neither could open, so the screen can say so and stay as it was.
 */
export async function openBillingUrl(url: unknown, deps: OpenDeps = defaultDeps(), origins?: readonly (string | null)[]): Promise<boolean> {
  if (!(origins ? billingUrlAllowed(url, origins) : billingUrlAllowed(url))) return false;
  const address = url as string;
  if (await deps.openExternal(address)) return true;
  if (!deps.navigate) return false;
  deps.navigate(address);
  return true;
}
