// Decoder variants against each other and against JSON.parse, in the same runs: each file named on the
// command line is a module exporting `decodeFrame` (for instance a copy of
// web/src/shared/realtime/frame-codec.ts with one change); "HEAD" is the page's decoder as it is. Before
// timing, every variant must decode every frame of the workloads to what JSON.parse gives for its text
// (pass --unchecked to time variants that leave parts out on purpose, to see what those parts cost).
// Timed in Node, in Chromium and in MiniBrowser with the frame-decode bench's own workloads; see
// frame-decode-ab-page.ts for the loop.
//
// Run: npx tsx bench/web/frame-decode-ab.ts [--rounds N] [--workloads messages,mix] [--unchecked]
//        [--profile] [--perf FILE] VARIANT.ts...        (ENGINES=node,chromium,webkit to choose)
// --profile prints the heaviest functions of a Chromium CPU profile of the run; --perf FILE records
// MiniBrowser's web process with `perf record`. Fewer variants per run keep the engines' compiler threads,
// which share the cores with the timing, out of the figures.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { build } from 'esbuild';
import { runAbBench, type AbTiming, type Decoder } from './frame-decode-ab-page';
import { inChromium, inWebKit } from './frame-decode-browsers';
import { WORKLOADS } from './frame-decode-workloads';

const ENGINES = (process.env.ENGINES ?? 'node,chromium,webkit').split(',');
const HEAD = resolve(new URL('../../web/src/shared/realtime/frame-codec.ts', import.meta.url).pathname);

function options() {
  const args = process.argv.slice(2);
  const value = (flag: string) => {
    const i = args.indexOf(flag);
    return i < 0 ? undefined : args.splice(i, 2)[1];
  };
  const flag = (name: string) => {
    const i = args.indexOf(name);
    if (i >= 0) args.splice(i, 1);
    return i >= 0;
  };
  const rounds = Number(value('--rounds') ?? 15);
  const only = value('--workloads')?.split(',');
  const perf = value('--perf');
  const profile = flag('--profile');
  const unchecked = flag('--unchecked');
  const files = [HEAD, ...args.map((a) => resolve(a))];
  const names = files.map((f, i) => (i === 0 ? 'HEAD' : basename(f).replace(/\.ts$/, '')));
  return { rounds, only, perf: perf && resolve(perf), profile, unchecked, files, names };
}

function print(engine: string, timings: AbTiming[]) {
  for (const t of timings) {
    const cells = Object.keys(t.us).map((name) =>
      name === 'JSON.parse' ? `JSON.parse ${t.us[name]!.toFixed(3)}` : `${name} ${t.us[name]!.toFixed(3)} (${t.ratio[name]!.toFixed(2)})`,
    );
    console.log(`${engine.padEnd(30)} ${t.workload.padEnd(9)} ${cells.join('  ')}`);
  }
}

async function main() {
  const { rounds, only, perf, profile, unchecked, files, names } = options();
  const workloads = WORKLOADS.filter((w) => !only || only.includes(w.name));
  const decoders: Record<string, Decoder> = {};
  for (const [i, file] of files.entries()) {
    decoders[names[i]!] = ((await import(pathToFileURL(file).href)) as { decodeFrame: Decoder }).decodeFrame;
  }
  if (!unchecked) {
    for (const [name, decode] of Object.entries(decoders)) {
      for (const w of workloads) {
        w.frames.forEach((f, i) => {
          if (!isDeepStrictEqual(decode(f), JSON.parse(w.texts[i]!))) throw new Error(`${name} decodes ${w.texts[i]} otherwise`);
        });
      }
    }
  }
  console.log(`microseconds per event; in brackets the median of the per-round ratio to JSON.parse; ${rounds} rounds`);
  let script = '';
  if (ENGINES.some((e) => e !== 'node')) {
    const dir = mkdtempSync(join(tmpdir(), 'frame-decode-ab-'));
    try {
      const entry = join(dir, 'entry.ts');
      writeFileSync(
        entry,
        [
          `import { startAbPage } from ${JSON.stringify(new URL('./frame-decode-ab-page.ts', import.meta.url).pathname)};`,
          ...files.map((f, i) => `import { decodeFrame as d${i} } from ${JSON.stringify(f)};`),
          `startAbPage({ ${names.map((n, i) => `${JSON.stringify(n)}: d${i}`).join(', ')} }, ${rounds});`,
        ].join('\n'),
      );
      const out = await build({ entryPoints: [entry], bundle: true, write: false, format: 'iife', target: 'es2022', minify: false });
      script = out.outputFiles[0]!.text;
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
  const data = JSON.stringify(workloads.map((w) => ({ name: w.name, frames: w.frames.map((f) => [...f]), texts: w.texts })));
  for (const engine of ENGINES) {
    if (engine === 'node') print(`V8 (Node ${process.versions.node})`, runAbBench(workloads, decoders, () => performance.now(), rounds));
    else if (engine === 'chromium') print('V8 (Chromium, headless)', (await inChromium(script, data, profile)).timings as AbTiming[]);
    else if (engine === 'webkit') print('JavaScriptCore (MiniBrowser)', (await inWebKit(script, data, perf)).timings as AbTiming[]);
    else throw new Error(`unknown engine ${engine}`);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
