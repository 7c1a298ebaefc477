import { describe, expect, it } from 'vitest';
import { gateFor, loadingShowsFrame, type GateInput } from './gates';
import { inviteLoginPath, safeNextPath } from '../features/auth/next-path';

const signedOut: GateInput = { meLoading: false, signedIn: false, hasWorkspace: false, fileTokenReady: true, path: '/', search: '', registration: 'unknown' };
const signedIn: GateInput = { ...signedOut, signedIn: true, hasWorkspace: true };

describe('the sign-in gates', () => {
  it.each<[string, Partial<GateInput>, ReturnType<typeof gateFor>]>([
    ['the record loading', { ...signedOut, meLoading: true }, { kind: 'loading' }],
    ['signed in, file token not ready', { ...signedIn, fileTokenReady: false }, { kind: 'loading' }],
    ['signed out on a channel, registration open', { ...signedOut, path: '/c/C1', registration: 'open' }, { kind: 'redirect', to: '/signup' }],
    ['signed out on a channel, registration closed', { ...signedOut, path: '/c/C1', registration: 'closed' }, { kind: 'redirect', to: '/login' }],
    ['signed out on a channel, registration unanswered', { ...signedOut, path: '/c/C1' }, { kind: 'redirect', to: '/login' }],
    ['signed out on the console', { ...signedOut, path: '/admin', registration: 'open' }, { kind: 'redirect', to: '/login?next=%2Fadmin' }],
    ['signed out on sign-up, registration closed', { ...signedOut, path: '/signup', registration: 'closed' }, { kind: 'redirect', to: '/login' }],
    ['signed out on sign-up, registration unanswered', { ...signedOut, path: '/signup' }, { kind: 'routes' }],
    ['signed out on an invite', { ...signedOut, path: '/invite/abc' }, { kind: 'routes' }],
    ['signed out on a password reset', { ...signedOut, path: '/reset-password' }, { kind: 'routes' }],
    ['signed in on sign-in, next the billing page', { ...signedIn, path: '/login', search: '?next=%2Fsettings%2Fbilling' }, { kind: 'redirect', to: '/settings/billing' }],
    ['signed in on sign-in, next a page not allowed', { ...signedIn, path: '/login', search: '?next=/settings' }, { kind: 'redirect', to: '/' }],
    ['signed in on sign-in, next outside', { ...signedIn, path: '/login', search: '?next=https://evil.example' }, { kind: 'redirect', to: '/' }],
    ['signed in on sign-up', { ...signedIn, path: '/signup', search: '?next=%2Fadmin' }, { kind: 'redirect', to: '/admin' }],
    ['no workspace, on members', { ...signedIn, hasWorkspace: false, path: '/members' }, { kind: 'redirect', to: '/new-team' }],
    ['no workspace, on an invite', { ...signedIn, hasWorkspace: false, path: '/invite/tok' }, { kind: 'routes' }],
    ['no workspace, on the console', { ...signedIn, hasWorkspace: false, path: '/admin' }, { kind: 'routes' }],
    ['no workspace, on new team', { ...signedIn, hasWorkspace: false, path: '/new-team' }, { kind: 'routes' }],
    ['signed in on the document by its file name', { ...signedIn, path: '/index.html' }, { kind: 'redirect', to: '/' }],
    ['signed out on the document by its file name', { ...signedOut, path: '/index.html', search: '?a=1' }, { kind: 'redirect', to: '/?a=1' }],
    ['signed in with a workspace anywhere', { ...signedIn, path: '/unknown' }, { kind: 'routes' }],
  ])('%s', (_name, input, gate) => {
    expect(gateFor({ ...signedOut, ...input })).toEqual(gate);
  });
});

describe('the loading screen', () => {
  it.each([
    ['/', true],
    ['/index.html', true],
    ['/c/C1', true],
    ['/d/M2', true],
    ['/board', true],
    ['/settings/billing', true],
    ['/login', false],
    ['/signup', false],
    ['/forgot-password', false],
    ['/reset-password', false],
    ['/invite/abc', false],
    ['/new-team', false],
    ['/admin', false],
  ])('on %s draws the frame: %s', (path, frame) => {
    expect(loadingShowsFrame(path)).toBe(frame);
  });
});

describe('safeNextPath', () => {
  it.each([
    ['?next=%2Fadmin', '/admin'],
    ['?next=/settings/billing', '/settings/billing'],
    ['?next=%2Finvite%2Fab_C-9', '/invite/ab_C-9'],
    ['?next=/invite/', null],
    ['?next=/invite/a/b', null],
    ['?next=/invite/a%20b', null],
    ['?next=/admin/', null],
    ['?next=//evil.example', null],
    ['?next=/settings', null],
    ['', null],
    ['?other=1', null],
  ])('%s gives %s', (query, next) => {
    expect(safeNextPath(query)).toBe(next);
  });

  it('builds the invite sign-in path only for a valid token', () => {
    expect(inviteLoginPath('abc_D-1')).toBe('/login?next=%2Finvite%2Fabc_D-1');
    expect(inviteLoginPath('a/b')).toBe('/login');
    expect(inviteLoginPath('')).toBe('/login');
  });
});
