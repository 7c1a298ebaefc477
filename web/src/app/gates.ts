import { safeNextPath } from '../features/auth/next-path';

export type Registration = 'open' | 'closed' | 'unknown';

export interface GateInput {
  /** The user record is still loading. */
  meLoading: boolean;
  signedIn: boolean;
  hasWorkspace: boolean;
  fileTokenReady: boolean;
  path: string;
  search: string;
  registration: Registration;
}

export type Gate = { kind: 'loading' } | { kind: 'redirect'; to: string } | { kind: 'routes' };

const PUBLIC_PATHS = ['/signup', '/login', '/forgot-password', '/reset-password'];

export function isPublicPath(path: string): boolean {
  return PUBLIC_PATHS.includes(path) || path.startsWith('/invite/');
}

/**
 * Whether the loading screen draws the signed-in frame: on an address of the frame, which a signed-in
 * user is the likely visitor of. The sign-in pages, the team creation, invitations and the operator
 * console have screens of their own and keep the plain line.
 */
export function loadingShowsFrame(path: string): boolean {
  return !isPublicPath(path) && path !== '/new-team' && path !== '/admin';
}

/** Where a visitor may be: the first rule that applies decides. */
export function gateFor(input: GateInput): Gate {
  const { path } = input;
  if (input.meLoading || (input.signedIn && !input.fileTokenReady)) return { kind: 'loading' };
  // The shell opens the page by its document's file name: that is the root route.
  if (path === '/index.html') return { kind: 'redirect', to: '/' + input.search };
  if (!input.signedIn) {
    if (path === '/signup' && input.registration === 'closed') return { kind: 'redirect', to: '/login' };
    if (!isPublicPath(path)) {
      if (path === '/admin') return { kind: 'redirect', to: '/login?next=%2Fadmin' };
      return { kind: 'redirect', to: input.registration === 'open' ? '/signup' : '/login' };
    }
    return { kind: 'routes' };
  }
  if (path === '/login' || path === '/signup') return { kind: 'redirect', to: safeNextPath(input.search) ?? '/' };
  if (!input.hasWorkspace && path !== '/new-team' && path !== '/admin' && !path.startsWith('/invite/')) {
    return { kind: 'redirect', to: '/new-team' };
  }
  return { kind: 'routes' };
}
