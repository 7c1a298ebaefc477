import { useQueryClient } from '@tanstack/react-query';
import { cleanup, screen } from '@testing-library/react';
import { useLocation } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { createQueryClient } from '../src/shared/api/query-client';
import { renderWithProviders, testQueryClient } from './render';

afterEach(cleanup);

function Where() {
  const location = useLocation();
  const client = useQueryClient();
  return <p>{`${location.pathname}${location.search} ${client.getQueryData(['probe']) ?? 'empty'}`}</p>;
}

describe('the test render helper', () => {
  it("gives tests the page's own query settings, with retries off unless a test asks for them", () => {
    const page = createQueryClient().getDefaultOptions();
    expect(testQueryClient().getDefaultOptions()).toEqual({ ...page, queries: { ...page.queries, retry: false } });
    expect(testQueryClient({ retry: 3, gcTime: Infinity }).getDefaultOptions().queries).toEqual({ ...page.queries, retry: 3, gcTime: Infinity });
  });

  it('renders under the given cache and a router at the given address, and keeps both through a rerender', () => {
    const client = testQueryClient();
    client.setQueryData(['probe'], 'cached');
    const view = renderWithProviders(<Where />, { client, path: '/c/c1?m=x' });
    expect(screen.getByText('/c/c1?m=x cached')).toBeTruthy();
    expect(view.client).toBe(client);
    view.rerender(<Where />);
    expect(screen.getByText('/c/c1?m=x cached')).toBeTruthy();
  });
});
