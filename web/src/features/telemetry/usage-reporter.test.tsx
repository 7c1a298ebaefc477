import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { HelpRequestButton } from './help-request-button';
import {
  CONSENT_KEY,
  createUsageConsent,
  createUsageReporter,
  detectOs,
  FIRST_RUN_SENT_KEY,
  INSTALL_STATE_KEY,
  markInstallState,
  resetUsageReporterForTesting,
  sendHelpRequest,
  setUsageConsent,
  usageConsent,
  type UsageReporterOptions,
} from './usage-reporter';
import { UsageStatsToggle } from './usage-stats-toggle';

class MemoryStorage {
  private map = new Map<string, string>();
  get length() {
    return this.map.size;
  }
  getItem(k: string) {
    return this.map.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.map.set(k, v);
  }
}

function reporter(over: Partial<UsageReporterOptions> = {}) {
  const posts: Record<string, unknown>[] = [];
  const r = createUsageReporter({
    endpoint: () => '/api/telemetry/feature',
    post: (_url, body) => void posts.push(JSON.parse(body) as Record<string, unknown>),
    consent: () => true,
    appVersion: () => '0.1.33',
    os: 'Linux x86_64',
    shell: true,
    storage: new MemoryStorage(),
    ...over,
  });
  return { r, posts };
}

afterEach(() => {
  cleanup();
  localStorage.clear();
  resetUsageReporterForTesting();
});

describe('the usage reporter', () => {
  it('sends only with consent, with the body of an event', () => {
    let consent = false;
    const { r, posts } = reporter({ consent: () => consent });
    expect(r.track('auth.login.clicked', { provider: 'google' })).toBe(false);
    consent = true;
    expect(r.track('auth.login.clicked', { provider: 'google' })).toBe(true);
    expect(r.track('auth.login.succeeded')).toBe(true);
    expect(posts).toEqual([
      { consent: true, feature: 'auth.login.clicked', metadata: { provider: 'google' }, appVersion: '0.1.33', os: 'Linux x86_64', shell: true },
      { consent: true, feature: 'auth.login.succeeded', appVersion: '0.1.33', os: 'Linux x86_64', shell: true },
    ]);
  });

  it('a throwing consent counts as no consent', () => {
    const { r, posts } = reporter({
      consent: () => {
        throw new Error('storage');
      },
    });
    expect(r.track('x')).toBe(false);
    expect(posts).toEqual([]);
  });

  it('the thirty-first event of a page load is not sent', () => {
    const { r, posts } = reporter();
    for (let i = 0; i < 30; i++) expect(r.track('e' + i)).toBe(true);
    expect(r.track('e30')).toBe(false);
    expect(posts).toHaveLength(30);
  });

  it.each<[string, Partial<UsageReporterOptions>, Record<string, string>, boolean]>([
    ['a fresh shell install with consent', {}, { [INSTALL_STATE_KEY]: 'fresh' }, true],
    ['in a browser', { shell: false }, { [INSTALL_STATE_KEY]: 'fresh' }, false],
    ['without consent', { consent: () => false }, { [INSTALL_STATE_KEY]: 'fresh' }, false],
    ['an existing install', {}, { [INSTALL_STATE_KEY]: 'existing' }, false],
    ['already sent', {}, { [INSTALL_STATE_KEY]: 'fresh', [FIRST_RUN_SENT_KEY]: '1' }, false],
  ])('first run: %s', (_name, over, stored, sent) => {
    const storage = new MemoryStorage();
    for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
    const { r, posts } = reporter({ storage, ...over });
    r.noteFirstRun();
    r.noteFirstRun();
    expect(posts.map((p) => p.feature)).toEqual(sent ? ['app.first_run'] : []);
    if (sent) expect(storage.getItem(FIRST_RUN_SENT_KEY)).toBe('1');
  });
});

describe('consent and install markers', () => {
  it('reads the stored consent, keeps it in memory when storage fails, and notifies', () => {
    const storage = new MemoryStorage();
    const consent = createUsageConsent(() => storage);
    expect(consent.get()).toBe(false);
    const seen = vi.fn();
    const off = consent.subscribe(seen);
    consent.set(true);
    expect(storage.getItem(CONSENT_KEY)).toBe('1');
    expect(consent.get()).toBe(true);
    off();
    consent.set(false);
    expect(storage.getItem(CONSENT_KEY)).toBe('0');
    expect(seen).toHaveBeenCalledTimes(1);

    const broken = createUsageConsent(() => ({
      length: 0,
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    }));
    broken.set(true);
    expect(broken.get()).toBe(true);
  });

  it.each<[string, Record<string, string>, string]>([
    ['an empty storage', {}, 'fresh'],
    ['a storage with anything in it', { 'tw:language': 'ko' }, 'existing'],
    ['a marker already set', { [INSTALL_STATE_KEY]: 'fresh', other: 'x' }, 'fresh'],
  ])('markInstallState on %s', (_name, stored, state) => {
    const storage = new MemoryStorage();
    for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
    markInstallState(storage);
    expect(storage.getItem(INSTALL_STATE_KEY)).toBe(state);
  });

  it('markInstallState without a storage does nothing', () => {
    expect(() => markInstallState(null)).not.toThrow();
  });
});

describe('detectOs', () => {
  it.each<[string, number, string]>([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 0, 'windows'],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8)', 5, 'android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 5, 'ios'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 0, 'macos'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 5, 'ios'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 0, 'linux'],
    ['curl/8.0', 0, 'other'],
  ])('%s with %d touch points', (ua, touch, os) => {
    expect(detectOs(ua, touch)).toBe(os);
  });
});

describe('the help request and the consent toggle', () => {
  it('sends the help request without consent, with its flow', () => {
    const posts: [string, unknown][] = [];
    sendHelpRequest('tidewren_device', (url, body) => void posts.push([url, JSON.parse(body)]));
    expect(posts).toEqual([
      ['/api/telemetry/feature', { consent: true, feature: 'web.auth.help_requested', appVersion: 'tidewren-web', os: detectOs(), metadata: { flow: 'tidewren_device' } }],
    ]);
  });

  it('the help button sends once and thanks', () => {
    const send = vi.fn();
    render(<HelpRequestButton flow="tidewren_login" send={send} />);
    const button = screen.getByRole('button', { name: 'Having trouble signing in?' });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(send.mock.calls).toEqual([['tidewren_login']]);
    expect(button.textContent).toBe("Thanks — we'll look into it.");
  });

  it('the toggle follows and sets the stored consent', () => {
    render(<UsageStatsToggle compact />);
    const box = screen.getByRole('checkbox', { name: 'Send anonymous usage statistics (optional)' }) as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(localStorage.getItem(CONSENT_KEY)).toBe('1');
    expect(box.checked).toBe(true);
    setUsageConsent(false);
    expect(usageConsent.get()).toBe(false);
  });
});
