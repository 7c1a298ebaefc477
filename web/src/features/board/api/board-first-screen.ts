// The board as the first screen: its stages and the task list are asked for with the user record, when the
// address opens the board, rather than once the board has been drawn; its first render then holds the list's
// first page.
import type { QueryClient } from '@tanstack/react-query';
import { boardStagesQueryOptions, tasksKey, tasksQueryOptions } from './task-queries';

/** Starts the board's requests; settles once its stages and the task list's first page are in, or failed. Never rejects. */
export function prefetchBoard(client: QueryClient): Promise<unknown> {
  const list = client.prefetchQuery(tasksQueryOptions());
  const firstPage = new Promise<void>((resolve) => {
    const stop = client.getQueryCache().subscribe(() => {
      if (client.getQueryData(tasksKey) === undefined) return;
      stop();
      resolve();
    });
    void list.finally(() => {
      stop();
      resolve();
    });
  });
  return Promise.all([client.prefetchQuery(boardStagesQueryOptions()), firstPage]);
}
