// The goals page's calls, query entry and hook.
import { queryOptions, useQuery } from '@tanstack/react-query';
import { api } from '../../../shared/api/api-client';
import { fetchAllPages } from '../../board';
import type { Goal } from '../../../../../protocol/src/tasks';
import type { GoalsData } from '../types';

export const goalsKey = ['goals'] as const;

export async function fetchGoals(signal?: AbortSignal): Promise<GoalsData> {
  const { items } = await fetchAllPages<Goal>('/goals', 'goals', signal ? { signal } : {});
  return { goals: items };
}

export const goalsQueryOptions = () =>
  queryOptions<GoalsData>({ queryKey: goalsKey, queryFn: ({ signal }) => fetchGoals(signal), staleTime: 15_000 });

/** Every goal and project of the workspace, live (the app holds the patches page-wide). */
export function useGoals() {
  return useQuery(goalsQueryOptions());
}

export interface NewGoal {
  title: string;
  bodyMd: string;
  kind: 'goal' | 'project';
  parentGoalId: string | null;
}

/** The create request: trimmed texts, an empty detail left out, a parent only for goals. */
export function newGoalBody(input: NewGoal): Record<string, unknown> {
  const body: Record<string, unknown> = { title: input.title.trim(), kind: input.kind, status: 'in_progress' };
  const detail = input.bodyMd.trim();
  if (detail !== '') body.bodyMd = detail;
  if (input.kind === 'goal' && input.parentGoalId) body.parentGoalId = input.parentGoalId;
  return body;
}

export const createGoal = (input: NewGoal) => api.post('/goals', newGoalBody(input));

export const resumeGoal = (id: string) => api.patch('/goals/' + encodeURIComponent(id), { status: 'in_progress' });
