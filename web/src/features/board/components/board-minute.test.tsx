import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ME, stubServer } from '../../../../tests/fakes/server-stub';
import { makeTask } from '../../../../tests/fakes/tasks';
import { cleanAgentText } from '../../../shared/markdown/clean-agent-text';
import { renderWithProviders, testQueryClient } from '../../../../tests/render';
import { Board } from './board';
import { CLOCK_STEP_MS } from './use-minute-clock';

// Every card face works its title out through this: a call per card drawn.
vi.mock('../../../shared/markdown/clean-agent-text', async (original) => {
  const real = await original<typeof import('../../../shared/markdown/clean-agent-text')>();
  return { ...real, cleanAgentText: vi.fn(real.cleanAgentText) };
});

// Half a minute before the due day of "Due on the 2nd" has passed.
const START = Date.UTC(2026, 5, 2, 23, 59, 30);

beforeEach(() => {
  // Only the clock's timer and the date: the queries and the waits keep the real timers.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(START);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the board's minute", () => {
  it('draws again only the cards whose time marks change, not every card', async () => {
    const tasks = [
      makeTask({ id: 't1', title: 'No due date', position: 1 }),
      makeTask({ id: 't2', title: 'Due next week', position: 2, dueAt: '2026-06-09T00:00:00Z' }),
      makeTask({ id: 't3', title: 'Due on the 2nd', position: 3, dueAt: '2026-06-02T00:00:00Z' }),
    ];
    stubServer({
      'GET /tasks': { body: { tasks, nextCursor: null } },
      'GET /board-stages': { body: { stages: [] } },
      'GET /members': { body: { humans: [], agents: [] } },
    });
    const client = testQueryClient();
    client.setQueryData(['me'], ME);
    renderWithProviders(<Board />, { client, path: '/board' });
    const due = () => screen.getByText('Due on the 2nd').closest('.board-card')!.querySelector('.board-due')!;
    await waitFor(() => expect(screen.getByText('Due on the 2nd')).toBeTruthy());
    await waitFor(() => expect(screen.getAllByRole('listitem')).toHaveLength(3));
    expect(due().classList.contains('overdue')).toBe(false);
    const drawn = vi.mocked(cleanAgentText);
    drawn.mockClear();

    act(() => void vi.advanceTimersByTime(CLOCK_STEP_MS));

    // The card whose due day has now passed shows it; the others were not drawn again.
    expect(due().classList.contains('overdue')).toBe(true);
    expect(new Set(drawn.mock.calls.map(([title]) => title))).toEqual(new Set(['Due on the 2nd']));
  });
});
