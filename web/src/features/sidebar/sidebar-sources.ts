// What the sidebar shows from the work screens: the tasks list, the "Needs you"
// counts and the onboarding state. The inbox is the inbox's own query (polled
// every 5 s while the sidebar shows it); until the other screens provide their
// hooks, each of those reads its cached query when one is present and is empty otherwise.
import { useQuery } from '@tanstack/react-query';
import { useNeedsYou } from '../needs-you';
import { useTasks } from '../board';
import type { TaskStamp } from './board-seen';

export const ONBOARDING_KEY = ['onboarding'] as const;

export interface OnboardingEntry {
  ready: boolean;
  dismissed: boolean;
  complete: boolean;
  doneCount: number;
  steps: number;
}

function useCached<T>(key: readonly string[]) {
  // Never fetches: the owning screen fills the cache.
  return useQuery<T>({ queryKey: key, queryFn: () => Promise.reject(new Error('not loaded here')), enabled: false });
}

/** The board's task list (loaded here too, so the board badge counts away from the board). */
export function useSidebarTasks(): readonly TaskStamp[] {
  return useTasks().data?.tasks ?? [];
}

export function useNeedsYouTotal(): number {
  return useNeedsYou().data?.counts.total ?? 0;
}

export function useOnboardingEntry(): OnboardingEntry | null {
  return useCached<OnboardingEntry>(ONBOARDING_KEY).data ?? null;
}
