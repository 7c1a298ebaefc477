import { QueryClient } from '@tanstack/react-query';
import { act, cleanup } from '@testing-library/react';
import { BrowserRouter, useNavigate, type NavigateFunction } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { conversationsKey } from '../features/conversations/api/query-keys';
import { HomeRedirect } from './app';
import { renderWithProviders, testQueryClient } from '../../tests/render';

const LIST = {
  conversations: [
    { id: 'c_dm', kind: 'dm', memberIds: ['m1', 'm2'] },
    { id: 'c_design', kind: 'channel', name: 'design' },
  ],
};

function client(withList: boolean) {
  const c = testQueryClient({ staleTime: Infinity });
  if (withList) c.setQueryData(conversationsKey, LIST);
  return c;
}

let navigateInPage: NavigateFunction | null = null;

function Navigator() {
  navigateInPage = useNavigate();
  return null;
}

function mount(c: QueryClient) {
  renderWithProviders(
    <BrowserRouter>
      <Navigator />
      <HomeRedirect />
    </BrowserRouter>,
    { client: c, path: false },
  );
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  window.history.replaceState(null, '', '/');
});

describe('the home redirect', () => {
  it('opens the first channel from the root', () => {
    window.history.replaceState(null, '', '/');
    mount(client(true));
    expect(window.location.pathname).toBe('/c/c_design');
  });

  it('leaves a link that moved on while the list loaded where it went, and opens the first channel at the next visit to the root', async () => {
    window.history.replaceState(null, '', '/');
    const c = client(false);
    // The list request never answers on its own.
    vi.stubGlobal('fetch', () => new Promise(() => undefined));
    mount(c);
    // A launch link is handled first; the list arrives afterwards.
    window.history.pushState(null, '', '/d/m2');
    await act(async () => {
      c.setQueryData(conversationsKey, LIST);
    });
    // Drawn with the list: its stand-in for the channel is gone.
    await vi.waitFor(() => expect(document.querySelector('[aria-busy="true"]')).toBeNull());
    expect(window.location.pathname).toBe('/d/m2');
    // A visit to the root while the redirect is still shown is sent on too (as when sign-up is sent home
    // twice, and the first redirect is not drawn yet when the second visit comes).
    await act(async () => {
      void navigateInPage!('/', { replace: true });
    });
    expect(window.location.pathname).toBe('/c/c_design');
  });

  it('sends a team with direct conversations only to the welcome screen', () => {
    window.history.replaceState(null, '', '/');
    const c = client(false);
    c.setQueryData(conversationsKey, { conversations: [LIST.conversations[0]] });
    mount(c);
    expect(window.location.pathname).toBe('/welcome');
  });

  it('stays put while the list cannot be loaded, and opens the first channel once it can', async () => {
    window.history.replaceState(null, '', '/');
    const c = client(false);
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ error: 'unavailable' }), { status: 503 }));
    vi.stubGlobal('fetch', fetchMock);
    mount(c);
    await vi.waitFor(() => expect(c.getQueryState(conversationsKey)?.status).toBe('error'));
    // Give the screen time to act on the failure.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(window.location.pathname).toBe('/');
    await act(async () => {
      c.setQueryData(conversationsKey, LIST);
    });
    await vi.waitFor(() => expect(window.location.pathname).toBe('/c/c_design'));
  });
});
