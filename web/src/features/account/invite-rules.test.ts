import { describe, expect, it } from 'vitest';
import { canAcceptAsSelf, inviteSignInRoute, mobilePlatform, MOBILE_APP, openInAppLink, type BrowserFacts } from './invite-rules';

describe('inviteSignInRoute', () => {
  it.each([
    // localAccount, mode, vellicorLogin, kind -> route
    [true, 'local', false, 'link', 'local'],
    [true, 'vellicor', true, 'email', 'local'],
    [false, 'vellicor', true, 'email', 'vellicor'],
    [false, 'vellicor', false, 'email', 'unavailable'],
    [false, 'local', true, 'link', 'vellicor'],
    [false, 'local', false, 'link', 'unavailable'],
    [false, 'local', false, 'email', 'local'],
    [false, 'local', true, 'email', 'local'],
  ] as const)('local %s, mode %s, platform login %s, %s invitation: %s', (localAccount, mode, vellicorLogin, kind, route) => {
    expect(inviteSignInRoute({ kind }, { localAccount, mode, vellicorLogin })).toBe(route);
  });
});

describe('canAcceptAsSelf', () => {
  it.each([
    ['signed out', { kind: 'link' as const, viewer: null }, false],
    ['a member already', { kind: 'link' as const, viewer: { email: 'a@x.test', alreadyMember: true, emailMatches: true } }, false],
    ['a link, any address', { kind: 'link' as const, viewer: { email: 'a@x.test', alreadyMember: false, emailMatches: false } }, true],
    ['an e-mail invitation to the viewer', { kind: 'email' as const, viewer: { email: 'a@x.test', alreadyMember: false, emailMatches: true } }, true],
    ['an e-mail invitation to someone else', { kind: 'email' as const, viewer: { email: 'a@x.test', alreadyMember: false, emailMatches: false } }, false],
  ])('%s', (_name, invitation, can) => {
    expect(canAcceptAsSelf(invitation)).toBe(can);
  });
});

const facts = (userAgent: string, platform = '', maxTouchPoints = 0): BrowserFacts => ({ userAgent, platform, maxTouchPoints });

describe('mobilePlatform', () => {
  it.each([
    ['an Android phone', facts('Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile'), 'android'],
    ['an iPhone', facts('Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'iPhone', 5), 'ios'],
    ['an iPod by its platform', facts('Mozilla/5.0', 'iPod touch'), 'ios'],
    ['an iPad that says it is a Mac', facts('Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'MacIntel', 5), 'ios'],
    ['a Mac without touch', facts('Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'MacIntel', 0), null],
    ['a Mac with one touch point', facts('Mozilla/5.0 (Macintosh)', 'MacIntel', 1), null],
    ['a Linux desktop', facts('Mozilla/5.0 (X11; Linux x86_64)', 'Linux x86_64'), null],
  ])('%s', (_name, browser, platform) => {
    expect(mobilePlatform(browser)).toBe(platform);
  });
});

describe('openInAppLink', () => {
  const token16 = 'abcdefghij_-1234';
  it.each([
    ['no phone', token16, null, null],
    ['a 15-character token', 'abcdefghij_-123', 'ios', null],
    ['a character outside the alphabet', 'abcdefghij_-123/', 'ios', null],
    ['a token that tries to close the intent', 'abcdefghijklmnop;end', 'android', null],
    ['a 129-character token', 'a'.repeat(129), 'ios', null],
    ['a 16-character token on iOS', token16, 'ios', 'tidewren://invite/' + token16],
    ['a 128-character token on iOS', 'b'.repeat(128), 'ios', 'tidewren://invite/' + 'b'.repeat(128)],
  ] as const)('%s', (_name, token, platform, link) => {
    expect(openInAppLink(token, platform)).toBe(link);
  });

  it('builds an Android intent with the package and the encoded fallback address', () => {
    expect(openInAppLink(token16, 'android', { ...MOBILE_APP, downloadPageUrl: 'https://dl.example/get?a=1&b=2' })).toBe(
      `intent://invite/${token16}#Intent;scheme=tidewren;package=app.tidewren.mobile;S.browser_fallback_url=https%3A%2F%2Fdl.example%2Fget%3Fa%3D1%26b%3D2;end`,
    );
  });

  it('prefers the store address to the download page as the Android fallback', () => {
    const app = { ...MOBILE_APP, storeUrl: { ios: '', android: 'https://play.example/app' } };
    expect(openInAppLink(token16, 'android', app)).toContain('S.browser_fallback_url=https%3A%2F%2Fplay.example%2Fapp;end');
  });
});
