// What the page benches record through the engine's devtools protocol on request: a CPU profile of a stretch
// of the run, or its trace. Each starts on a session of the caller's and answers the function that ends it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { CDPSession } from 'playwright-core';
import { summariseProfile } from './send-to-render-probe.js';

/**
 * Starts sampling the page's script every `intervalUs` microseconds. The answer stops it, writes the profile
 * to DIR/NAME.cpuprofile and prints the heaviest functions under `label`.
 */
export async function startCpuProfile(cdp: CDPSession, intervalUs: number): Promise<(dir: string, name: string, label: string) => Promise<void>> {
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: intervalUs });
  await cdp.send('Profiler.start');
  return async (dir, name, label) => {
    const { profile } = await cdp.send('Profiler.stop');
    mkdirSync(dir, { recursive: true });
    const file = join(dir, `${name}.cpuprofile`);
    writeFileSync(file, JSON.stringify(profile));
    console.log(`${label}: ${file}\n${summariseProfile(profile)}`);
  };
}

/** Starts the engine's trace of `categories`. The answer ends it, writes it to `file` and says so under `label`. */
export async function startTrace(cdp: CDPSession, categories: string): Promise<(file: string, label: string) => Promise<void>> {
  const events: unknown[] = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...(e.value as unknown[])));
  await cdp.send('Tracing.start', { categories, transferMode: 'ReportEvents' });
  return async (file, label) => {
    const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await complete;
    writeFileSync(file, JSON.stringify({ traceEvents: events }));
    console.log(`${label}: ${file}`);
  };
}

interface SamplingHeapNode {
  callFrame: { functionName: string; url: string; lineNumber: number; columnNumber: number };
  selfSize: number;
  children: SamplingHeapNode[];
}

/**
 * Starts sampling the page's allocations (one sample every `intervalBytes` on average, the objects collected
 * meanwhile counted too). The answer stops it, writes DIR/NAME.heapprofile and prints the allocated bytes
 * under `label`: in all, and by function (its own allocation) for the heaviest. With `survivors`, only what
 * outlived the young collections is counted (whether a full one took it later or not): what a young
 * collection has to keep.
 */
export async function startHeapProfile(
  cdp: CDPSession,
  intervalBytes: number,
  survivors = false,
): Promise<(dir: string, name: string, label: string) => Promise<void>> {
  await cdp.send('HeapProfiler.enable');
  await cdp.send('HeapProfiler.startSampling', {
    samplingInterval: intervalBytes,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: !survivors,
  });
  return async (dir, name, label) => {
    const { profile } = (await cdp.send('HeapProfiler.stopSampling')) as unknown as { profile: { head: SamplingHeapNode } };
    mkdirSync(dir, { recursive: true });
    const file = join(dir, `${name}.heapprofile`);
    writeFileSync(file, JSON.stringify(profile));
    const byFunction = new Map<string, number>();
    let total = 0;
    const visit = (node: SamplingHeapNode) => {
      const f = node.callFrame;
      const where = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop() ?? ''}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
      byFunction.set(where, (byFunction.get(where) ?? 0) + node.selfSize);
      total += node.selfSize;
      node.children.forEach(visit);
    };
    visit(profile.head);
    const mb = (bytes: number) => `${(bytes / 1_048_576).toFixed(1).padStart(6)} MB`;
    const heaviest = [...byFunction].sort((a, b) => b[1] - a[1]).slice(0, 30);
    console.log(`${label}: ${file}, ${mb(total)} allocated\n${heaviest.map(([where, bytes]) => `  ${mb(bytes)}  ${where}`).join('\n')}`);
  };
}
