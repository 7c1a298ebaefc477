import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { OrgChartPage, preloadScreenAt, Screen } from './screens';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('a screen in a chunk of its own', () => {
  it('is drawn in the first render, with no stand-in, when its address had its code loaded before', async () => {
    stubServer({ 'GET /org': { body: { nodes: [] } } });
    await preloadScreenAt('/org');
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    client.setQueryData(['me'], ME);
    render(
      <QueryClientProvider client={client}>
        <MemoryRouter initialEntries={['/org']}>
          <Screen>
            <OrgChartPage />
          </Screen>
        </MemoryRouter>
      </QueryClientProvider>,
    );
    // Synchronously after the first render: the screen itself, not the status line standing in for it.
    expect(screen.getByRole('heading', { name: 'Org chart' })).toBeTruthy();
    expect(document.querySelector('.tw-screen-loading')).toBeNull();
  });
});
