/// <reference types="vite/client" />

/** The page's version (a build-time constant). */
declare const __APP_VERSION__: string;

interface ImportMetaEnv {
  /** API base when no server origin is accepted (default "/api"). */
  readonly VITE_API_URL?: string;
  /** Realtime base when no server origin is accepted (default "/events"). */
  readonly VITE_WS_URL?: string;
  /** "token" or "cookie" forces the session mode; absent lets the host decide. */
  readonly VITE_SESSION_MODE?: string;
  /** Host of the payment provider's receipt pages (default "receipts.tidewren.example"). */
  readonly VITE_RECEIPT_HOST?: string;
}
