// Where a page's long tasks went, from an engine trace (startTrace in devtools-capture.ts with TRACE_CATEGORIES):
// each task of the page's main thread over 50 ms, with the self time of the engine's steps inside it.
import { readFileSync } from 'node:fs';
import type { CDPSession } from 'playwright-core';
import { startTrace } from './devtools-capture.js';


/** The trace categories that hold the main thread's tasks and their steps. */
export const TRACE_CATEGORIES = 'toplevel,devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink,loading';

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  pid: number;
  tid: number;
  args?: { name?: string; data?: Record<string, unknown>; beginData?: Record<string, unknown> };
}

/** The long tasks of the trace's page main threads, each with its steps' self times, longest first. */
export function longTasksOfTrace(events: TraceEvent[], overMs = 50, top = 8): string {
  const mains = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const byThread = new Map<string, TraceEvent[]>();
  for (const e of events) {
    if (e.ph !== 'X' || e.dur === undefined) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!mains.has(key)) continue;
    (byThread.get(key) ?? byThread.set(key, []).get(key)!).push(e);
  }
  const lines: string[] = [];
  const tasks: { at: number; ms: number; steps: Map<string, number> }[] = [];
  for (const list of byThread.values()) {
    list.sort((a, b) => a.ts - b.ts || b.dur! - a.dur!);
    const origin = Math.min(...list.map((e) => e.ts));
    for (let i = 0; i < list.length; i++) {
      const task = list[i]!;
      if (task.name !== 'RunTask' && task.name !== 'ThreadControllerImpl::RunTask') continue;
      const end = task.ts + task.dur!;
      let j = i + 1;
      for (; j < list.length && list[j]!.ts < end; j++);
      if (task.dur! / 1000 >= overMs) {
        // Self time of every step inside the task: its duration less its children's.
        const inside = list.slice(i + 1, j).filter((e) => e.name !== 'RunTask' && e.name !== 'ThreadControllerImpl::RunTask');
        const steps = new Map<string, number>();
        const stack: { e: TraceEvent; child: number }[] = [];
        const close = (upTo: number) => {
          while (stack.length > 0 && stack[stack.length - 1]!.e.ts + stack[stack.length - 1]!.e.dur! <= upTo) {
            const done = stack.pop()!;
            const self = done.e.dur! - done.child;
            const name = stepName(done.e);
            steps.set(name, (steps.get(name) ?? 0) + self / 1000);
            if (stack.length > 0) stack[stack.length - 1]!.child += done.e.dur!;
          }
        };
        for (const e of inside) {
          close(e.ts);
          stack.push({ e, child: 0 });
        }
        close(Infinity);
        const covered = [...steps.values()].reduce((a, b) => a + b, 0);
        steps.set('(outside any step)', task.dur! / 1000 - covered);
        tasks.push({ at: (task.ts - origin) / 1000, ms: task.dur! / 1000, steps });
      }
      // Tasks do not nest; the next one starts after this one.
      i = j - 1;
    }
  }
  tasks.sort((a, b) => b.ms - a.ms);
  for (const t of tasks.slice(0, top)) {
    const steps = [...t.steps].filter(([, ms]) => ms >= 1).sort((a, b) => b[1] - a[1]);
    lines.push(`  task of ${t.ms.toFixed(0)} ms at ${t.at.toFixed(0)} ms: ${steps.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join(', ')}`);
  }
  return lines.length > 0 ? lines.join('\n') : `  no task over ${overMs} ms`;
}

/** A step's name, with the element count of a style recalculation and the script's file of a call. */
function stepName(e: TraceEvent): string {
  if (e.name === 'UpdateLayoutTree') {
    const args = e.args as { elementCount?: unknown } | undefined;
    const count = args?.elementCount ?? e.args?.beginData?.elementCount ?? e.args?.data?.elementCount;
    return count === undefined ? 'UpdateLayoutTree' : `UpdateLayoutTree(${count} elements)`;
  }
  return e.name;
}

/** Traces one open through `open` into `file`, then prints its long tasks under `label`. */
export async function traceOpen(cdp: CDPSession, file: string, label: string, open: () => Promise<void>): Promise<void> {
  const end = await startTrace(cdp, TRACE_CATEGORIES);
  await open();
  await end(file, label);
  const { traceEvents } = JSON.parse(readFileSync(file, 'utf8')) as { traceEvents: TraceEvent[] };
  console.log(longTasksOfTrace(traceEvents));
}
