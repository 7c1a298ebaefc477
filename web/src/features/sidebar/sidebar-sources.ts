// What the sidebar shows from the work screens: the tasks list, the "Needs you"
// counts and the onboarding state, each read through its owning feature's hook.
// The inbox is the inbox's own query (polled every 5 s while the sidebar shows it).
import { useNeedsYou } from '../needs-you';
import { useTasks } from '../board';
import { useFirstPaintDone } from '../../shared/ui/first-paint';
import { useOnboarding } from '../onboarding';
import type { TaskStamp } from '../board';

export interface OnboardingEntry {
  ready: boolean;
  dismissed: boolean;
  complete: boolean;
  doneCount: number;
  steps: number;
}

/** The board's task list (loaded here too, so the board badge counts away from the board). */
// One empty list for as long as the tasks are loading or failed: a new one on every render would look like a
// changed list to the board badge's effect, which stores the time and renders again, without end.
const NO_TASKS: readonly TaskStamp[] = [];

// Both are counters of other screens: they load once the first screen is painted.
export function useSidebarTasks(): readonly TaskStamp[] {
  return useTasks(useFirstPaintDone()).data?.tasks ?? NO_TASKS;
}

export function useNeedsYouTotal(): number {
  return useNeedsYou(useFirstPaintDone()).data?.counts.total ?? 0;
}

export function useOnboardingEntry(): OnboardingEntry | null {
  const { ready, dismissed, complete, doneCount, steps } = useOnboarding();
  return { ready, dismissed, complete, doneCount, steps: steps.length };
}
