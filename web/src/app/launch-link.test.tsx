import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../tests/fakes/shell';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { fileToken } from '../shared/api/file-token';
import { queueShellLink, resetShellLinksForTesting } from '../features/deep-links/shell-link-buffer';
import { setShellBridge } from '../host/host';
import { App } from './app';
import { testQueryClient } from '../../tests/render';

type Answer = (value: { status?: number; body?: unknown }) => void;

const LIST = {
  conversations: [
    { id: 'C7', kind: 'channel', name: 'general', memberIds: ['M1', 'M2'], muted: false, archived: false, unreadCount: 0, unreadMentions: 0 },
    { id: 'D1', kind: 'dm', memberIds: ['M1', 'M2'], muted: false, archived: false, unreadCount: 2, unreadMentions: 0 },
  ],
};

/** Lets every pending promise and timer of the page run, so a late redirect would have happened. */
async function settle() {
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
  }
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  // The shell's page: a token session with a bridge, opened at the root route.
  vi.stubGlobal('__LARKSPIN__', {});
  setShellBridge(new FakeShell());
  window.history.replaceState(null, '', '/');
});

afterEach(() => {
  cleanup();
  fileToken.stop();
  resetShellLinksForTesting();
  setShellBridge(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.history.replaceState(null, '', '/');
});

describe('a launch link from the shell', () => {
  it('opens its conversation although the start-up screens settle around it', async () => {
    // The shell releases the link before the application renders.
    queueShellLink('tidewren://c/W1/D1');
    const answers: { me?: Answer; list?: Answer; token?: Answer } = {};
    stubServer({
      'GET /me': () => new Promise((r) => (answers.me = r)),
      'GET /conversations': () => new Promise((r) => (answers.list = r)),
      'POST /auth/file-token': () => new Promise((r) => (answers.token = r)),
    });
    // The first file-token answer comes in just after the link has led away, before the router has
    // shown the new address: the start-up screens then render once more for the address they knew.
    const push = window.history.pushState.bind(window.history);
    const pushed: string[] = [];
    vi.spyOn(window.history, 'pushState').mockImplementation((state, unused, url) => {
      push(state, unused, url);
      pushed.push(String(url));
      if (String(url) === '/d/M2') answers.token?.({ body: { token: 'ft', expiresInSec: 600 } });
    });

    render(<App client={testQueryClient()} />);
    await waitFor(() => expect(answers.me).toBeDefined());
    answers.me?.({ body: ME });
    await waitFor(() => expect(answers.list).toBeDefined());
    await waitFor(() => expect(answers.token).toBeDefined());
    answers.list?.({ body: LIST });

    await waitFor(() => expect(window.location.pathname).toBe('/d/M2'));
    await settle();
    expect(window.location.pathname).toBe('/d/M2');
    // A signed-in user's link never passes through the sign-in screen.
    expect(pushed).not.toContain('/login');
  });
});
