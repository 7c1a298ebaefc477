// The page-wide live patches of the work screens: the board's tasks and the goals.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { startBoardLive } from '../features/board/live/board-live';
import { startGoalsLive } from '../features/goals/live/goals-live';
import { bus as pageBus } from '../shared/realtime/bus';
import type { BusEvent } from '../shared/realtime/bus-event';

export interface EventSource {
  on(listener: (event: BusEvent) => void): () => void;
}

/** Applies "task." and "goal." events to the cached board and goals for as long as the page runs. */
export function useWorkLive(source: EventSource = pageBus): void {
  const client = useQueryClient();
  useEffect(() => {
    const offBoard = startBoardLive(client, source);
    const offGoals = startGoalsLive(client, source);
    return () => {
      offBoard();
      offGoals();
    };
  }, [client, source]);
}
