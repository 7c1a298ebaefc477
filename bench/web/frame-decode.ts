// Decoding realtime frames: the page's binary decoder against JSON.parse of the same events as text,
// measured in the same run, inside each engine the page runs in:
//   - V8 in Node (the decoder as the tests run it);
//   - V8 in Chromium (Debian's chromium through playwright-core, headless);
//   - JavaScriptCore in WebKitGTK (Debian's MiniBrowser on the display in DISPLAY, or on a private Xvfb).
// The frames and the JSON texts are made by the server's own encoder from the same events: "messages" is
// 2 000 message.new events of a busy channel (ids, bodies of 5 to 600 characters, some with accents and
// emoji, mentions, attachments and reactions on some); "mix" is what a busy team's socket carries (half
// new messages, then typing, presence, reads, reactions, edits, deletions, agent runs, pings and a few
// generic events). Before timing, every frame is checked to decode to what JSON.parse gives for its text.
// In a browser, a loopback server serves the bench page (frame-decode-page.ts bundled by esbuild) and the
// workloads, and the page posts its timings back.
//
// Figures: median of 9 interleaved rounds (after a warm-up) of microseconds per event; the ratio
// decodeFrame / JSON.parse (below 1.00: the decoder is faster).
//
// Run: npx tsx bench/web/frame-decode.ts          (ENGINES=node,chromium,webkit to choose)
import { build } from 'esbuild';
import { runDecodeBench, type Timing } from './frame-decode-page';
import { inChromium, inWebKit } from './frame-decode-browsers';
import { WORKLOADS } from './frame-decode-workloads';

const ENGINES = (process.env.ENGINES ?? 'node,chromium,webkit').split(',');

async function bundle(): Promise<string> {
  const out = await build({
    entryPoints: [new URL('./frame-decode-page.ts', import.meta.url).pathname],
    bundle: true,
    write: false,
    format: 'iife',
    target: 'es2022',
    minify: false,
  });
  return out.outputFiles[0]!.text;
}

const workloadsJson = () =>
  JSON.stringify(WORKLOADS.map((w) => ({ name: w.name, frames: w.frames.map((f) => [...f]), texts: w.texts })));

function print(engine: string, timings: Timing[]) {
  for (const t of timings) {
    console.log(
      `${engine.padEnd(30)} ${t.workload.padEnd(9)} decodeFrame ${t.decodeUs.toFixed(3)} us/event, JSON.parse ${t.jsonUs.toFixed(3)} us/event, ratio decodeFrame / JSON.parse: ${(t.decodeUs / t.jsonUs).toFixed(2)}`,
    );
  }
}

async function main() {
  for (const w of WORKLOADS) {
    const bytes = w.frames.reduce((n, f) => n + f.length, 0);
    const chars = w.texts.reduce((n, t) => n + t.length, 0);
    console.log(`${w.name}: ${w.frames.length} events, ${bytes} bytes as frames, ${chars} characters as JSON`);
  }
  const script = ENGINES.some((e) => e !== 'node') ? await bundle() : '';
  for (const engine of ENGINES) {
    if (engine === 'node') print(`V8 (Node ${process.versions.node})`, runDecodeBench(WORKLOADS, () => performance.now()));
    else if (engine === 'chromium') print('V8 (Chromium, headless)', (await inChromium(script, workloadsJson())).timings as Timing[]);
    else if (engine === 'webkit') print('JavaScriptCore (MiniBrowser)', (await inWebKit(script, workloadsJson())).timings as Timing[]);
    else throw new Error(`unknown engine ${engine}`);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
