// The one way page tests set up what a component needs around it: a query cache with the page's own defaults
// and a router at a given address.
import { QueryClient, QueryClientProvider, type DefaultOptions } from '@tanstack/react-query';
import { render, type RenderOptions, type RenderResult } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, type InitialEntry } from 'react-router';
import { QUERY_DEFAULTS } from '../src/shared/api/query-client';

type QueryDefaults = NonNullable<DefaultOptions['queries']>;

/**
 * A fresh query cache as the page makes it (`createQueryClient`), except that a failed query is not tried again
 * unless the test says so: a test's wrong answer shows at once instead of after the retries' back-off.
 */
export function testQueryClient(queries: QueryDefaults = {}): QueryClient {
  return new QueryClient({ defaultOptions: { ...QUERY_DEFAULTS, queries: { ...QUERY_DEFAULTS.queries, retry: false, ...queries } } });
}

export interface ProviderOptions {
  /** The query cache; a fresh `testQueryClient()` when not given. */
  client?: QueryClient;
  /** The router's address (a path, or a location with state), or false for no router (a component that reads none). */
  path?: InitialEntry | false;
}

/**
 * The page's providers around `children`. One component for every test, so a test that renders again through
 * its own wrap keeps the tree (the router reads its address when it mounts).
 */
export function TestProviders({ client, path = '/', children }: { client: QueryClient; path?: InitialEntry | false; children?: ReactNode }) {
  return <QueryClientProvider client={client}>{path === false ? children : <MemoryRouter initialEntries={[path]}>{children}</MemoryRouter>}</QueryClientProvider>;
}

/** The providers as a wrapper component, for `renderHook`'s and `render`'s `wrapper`. */
export function providers({ client = testQueryClient(), path = '/' }: ProviderOptions = {}) {
  return function Providers({ children }: { children: ReactNode }) {
    return (
      <TestProviders client={client} path={path}>
        {children}
      </TestProviders>
    );
  };
}

/** Renders `ui` inside the providers; `rerender` keeps them. Returns the query cache with what `render` returns. */
export function renderWithProviders(
  ui: ReactNode,
  { client = testQueryClient(), path = '/', ...options }: ProviderOptions & Omit<RenderOptions, 'wrapper' | 'queries'> = {},
): RenderResult & { client: QueryClient } {
  return Object.assign(render(ui, { ...options, wrapper: providers({ client, path }) }), { client });
}
