// The timing loop of the frame-decode A/B run, the same in Node and in a browser page: several decoders and
// JSON.parse over the same workload, every round running each of them once in a rotating order, so a slow
// moment of the machine falls on all of them alike. Each decoder's figure is its median per event and the
// median of its per-round ratio to JSON.parse in that same round.
import type { Workload } from './frame-decode-page';

export type Decoder = (frame: Uint8Array) => { type: string };

export interface AbTiming {
  workload: string;
  /** Median over the rounds, microseconds per event; the key "JSON.parse" is the reference. */
  us: Record<string, number>;
  /** Median over the rounds of (decoder's time / JSON.parse's time in the same round). */
  ratio: Record<string, number>;
}

export function runAbBench(
  workloads: Workload[],
  decoders: Record<string, Decoder>,
  now: () => number,
  rounds = 15,
  passes = 20,
): AbTiming[] {
  let sink = 0;
  const names = ['JSON.parse', ...Object.keys(decoders)];
  const runs: ((w: Workload) => void)[] = [
    (w) => {
      for (let p = 0; p < passes; p++) for (const t of w.texts) sink += (JSON.parse(t) as { type: string }).type.length;
    },
    ...Object.values(decoders).map((decode) => (w: Workload) => {
      for (let p = 0; p < passes; p++) for (const f of w.frames) sink += decode(f).type.length;
    }),
  ];
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
  const out: AbTiming[] = [];
  for (const w of workloads) {
    // Warm-up: every path reaches the engine's optimising tier before anything counts.
    for (let i = 0; i < 2; i++) for (const run of runs) run(w);
    const times: number[][] = runs.map(() => []);
    for (let r = 0; r < rounds; r++) {
      for (let i = 0; i < runs.length; i++) {
        const k = (i + r) % runs.length;
        const start = now();
        runs[k]!(w);
        times[k]!.push(now() - start);
      }
    }
    const n = w.frames.length * passes;
    const us: Record<string, number> = {};
    const ratio: Record<string, number> = {};
    names.forEach((name, i) => {
      us[name] = (median(times[i]!) * 1000) / n;
      ratio[name] = median(times[i]!.map((t, r) => t / times[0]![r]!));
    });
    out.push({ workload: w.name, us, ratio });
  }
  if (sink === 0) throw new Error('nothing decoded');
  return out;
}

/** In a page: fetch the workloads from the bench's server, run, post the timings back. */
export function startAbPage(decoders: Record<string, Decoder>, rounds: number): void {
  void (async () => {
    try {
      const spec = (await (await fetch('/workloads.json')).json()) as { name: string; frames: number[][]; texts: string[] }[];
      const workloads = spec.map((w) => ({ name: w.name, frames: w.frames.map((f) => Uint8Array.from(f)), texts: w.texts }));
      const timings = runAbBench(workloads, decoders, () => performance.now(), rounds);
      await fetch('/result', { method: 'POST', body: JSON.stringify({ ok: true, timings }) });
    } catch (err) {
      await fetch('/result', { method: 'POST', body: JSON.stringify({ ok: false, error: String(err) }) });
    }
  })();
}
