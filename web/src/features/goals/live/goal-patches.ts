// How realtime "goal." events change the cached goals.
import type { BusEvent } from '../../../shared/realtime/bus-event';
import type { Goal } from '../../../../../protocol/src/tasks';
import type { GoalsData } from '../types';

function isGoal(value: unknown): value is Goal {
  return value !== null && typeof value === 'object' && typeof (value as Goal).id === 'string';
}

export interface GoalsPatch {
  data: GoalsData | undefined;
  /** The entry must be fetched again (an update that did not carry the goal). */
  invalidate: boolean;
}

export function applyGoalsEvent(data: GoalsData | undefined, event: BusEvent): GoalsPatch {
  switch (event.type) {
    case 'goal.new': {
      const goal = event.goal;
      if (!isGoal(goal)) return { data, invalidate: false };
      if (!data) return { data: { goals: [goal] }, invalidate: false };
      if (data.goals.some((g) => g.id === goal.id)) return { data, invalidate: false };
      return { data: { goals: [goal, ...data.goals] }, invalidate: false };
    }
    case 'goal.updated': {
      const goal = event.goal;
      if (!isGoal(goal)) return { data, invalidate: true };
      if (!data || !data.goals.some((g) => g.id === goal.id)) return { data, invalidate: false };
      return { data: { goals: data.goals.map((g) => (g.id === goal.id ? goal : g)) }, invalidate: false };
    }
    case 'goal.deleted': {
      const id = event.goalId;
      if (!data || typeof id !== 'string' || !data.goals.some((g) => g.id === id)) return { data, invalidate: false };
      return { data: { goals: data.goals.filter((g) => g.id !== id) }, invalidate: false };
    }
    default:
      return { data, invalidate: false };
  }
}
