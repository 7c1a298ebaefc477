// The timing loop of the frame-decode bench, the same in Node and in a browser page: the page's binary
// decoder against JSON.parse of the same events, rounds interleaved after a warm-up.
import { decodeFrame } from '../../web/src/shared/realtime/frame-codec';

export interface Workload {
  name: string;
  frames: Uint8Array[];
  texts: string[];
}

export interface Timing {
  workload: string;
  events: number;
  /** Median over the rounds, microseconds per event. */
  decodeUs: number;
  jsonUs: number;
}

const ROUNDS = 9;

export function runDecodeBench(workloads: Workload[], now: () => number, passes = 20): Timing[] {
  let sink = 0;
  const decodeAll = (w: Workload) => {
    for (let p = 0; p < passes; p++) for (const f of w.frames) sink += decodeFrame(f).type.length;
  };
  const parseAll = (w: Workload) => {
    for (let p = 0; p < passes; p++) for (const t of w.texts) sink += (JSON.parse(t) as { type: string }).type.length;
  };
  const out: Timing[] = [];
  for (const w of workloads) {
    // Warm-up: both paths reach the engine's optimising tier before anything counts.
    decodeAll(w);
    parseAll(w);
    decodeAll(w);
    parseAll(w);
    const d: number[] = [];
    const j: number[] = [];
    for (let r = 0; r < ROUNDS; r++) {
      // Interleaved, and which goes first alternates, so a slow moment of the machine hits both.
      const order = r % 2 === 0 ? [decodeAll, parseAll] : [parseAll, decodeAll];
      for (const run of order) {
        const start = now();
        run(w);
        (run === decodeAll ? d : j).push(now() - start);
      }
    }
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
    const n = w.frames.length * passes;
    out.push({ workload: w.name, events: n, decodeUs: (median(d) * 1000) / n, jsonUs: (median(j) * 1000) / n });
  }
  if (sink === 0) throw new Error('nothing decoded');
  return out;
}

// In a page: fetch the workloads from the bench's server, run, post the timings back.
declare const window: unknown;
if (typeof window !== 'undefined') {
  void (async () => {
    try {
      const spec = (await (await fetch('/workloads.json')).json()) as { name: string; frames: number[][]; texts: string[] }[];
      const workloads = spec.map((w) => ({ name: w.name, frames: w.frames.map((f) => Uint8Array.from(f)), texts: w.texts }));
      const timings = runDecodeBench(workloads, () => performance.now());
      await fetch('/result', { method: 'POST', body: JSON.stringify({ ok: true, timings, agent: navigator.userAgent }) });
    } catch (err) {
      await fetch('/result', { method: 'POST', body: JSON.stringify({ ok: false, error: String(err) }) });
    }
  })();
}
