import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../tests/fakes/server-stub';
import { OrgChartPage, preloadScreenAt, Screen } from './screens';
import { renderWithProviders, testQueryClient } from '../../tests/render';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('a screen in a chunk of its own', () => {
  it('is drawn in the first render, with no stand-in, when its address had its code loaded before', async () => {
    stubServer({ 'GET /org': { body: { nodes: [] } } });
    await preloadScreenAt('/org');
    const client = testQueryClient();
    client.setQueryData(['me'], ME);
    renderWithProviders(
      <Screen>
        <OrgChartPage />
      </Screen>,
      { client, path: '/org' },
    );
    // Synchronously after the first render: the screen itself, not the status line standing in for it.
    expect(screen.getByRole('heading', { name: 'Org chart' })).toBeTruthy();
    expect(document.querySelector('.tw-screen-loading')).toBeNull();
  });
});
