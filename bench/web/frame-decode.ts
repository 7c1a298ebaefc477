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
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { isDeepStrictEqual } from 'node:util';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { encodeFrame, encodeJson } from '../../server/src/realtime/codec';
import { decodeFrame } from '../../web/src/shared/realtime/frame-codec';
import { CHROMIUM, CHROMIUM_FLAGS } from '../../web/e2e/harness';
import { runDecodeBench, type Timing, type Workload } from './frame-decode-page';

const MINIBROWSER = process.env.MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const ENGINES = (process.env.ENGINES ?? 'node,chromium,webkit').split(',');

// A seeded generator, so every run decodes the same frames.
let seed = 19;
const random = () => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed / 0x80000000;
};
const pick = <T>(xs: readonly T[]): T => xs[Math.floor(random() * xs.length)]!;
const hexId = (n: number) => Array.from({ length: n }, () => Math.floor(random() * 16).toString(16)).join('');
const uuid = () => `${hexId(8)}-${hexId(4)}-${hexId(4)}-${hexId(4)}-${hexId(12)}`;

const members = Array.from({ length: 40 }, uuid);
const conversations = Array.from({ length: 12 }, uuid);
const WORDS = ['the', 'deploy', 'looks', 'good', 'on', 'staging', 'can', 'you', 'review', 'PR', 'before', 'lunch',
  'I', 'pushed', 'a', 'fix', 'for', 'flaky', 'test', 'thanks', 'merged', '`main`', '**now**', 'see', 'ticket'];
const ACCENTED = ['café', 'naïve', 'Größe', 'déjà vu', '한국어', '日本語', '👍', '🎉', '🚀'];
const body = () => {
  const words = 1 + Math.floor(random() ** 2 * 100);
  const out: string[] = [];
  for (let i = 0; i < words; i++) out.push(random() < 0.05 ? pick(ACCENTED) : pick(WORDS));
  return out.join(' ');
};
let clock = Date.UTC(2026, 11, 16, 9, 0, 0);
const isoNow = () => new Date((clock += Math.floor(random() * 4000))).toISOString();
let seq = 10_000;

function messageNew(): Record<string, unknown> {
  const conversationId = pick(conversations);
  const withAttachment = random() < 0.1;
  const withReactions = random() < 0.15;
  return {
    type: 'message.new',
    conversationId,
    message: {
      id: uuid(),
      conversationId,
      memberId: pick(members),
      parentId: random() < 0.1 ? uuid() : null,
      bodyMd: body(),
      attachmentsJson: withAttachment
        ? [{ key: `uploads/${hexId(24)}`, name: 'screenshot.png', mime: 'image/png', size: 48213, width: 1280, height: 720 }]
        : [],
      mentions: random() < 0.2 ? [pick(members)] : [],
      ts: isoNow(),
      reactions: withReactions ? [{ emoji: pick(['👍', '🎉', '👀']), memberIds: [pick(members), pick(members)] }] : [],
      replyCount: random() < 0.1 ? Math.floor(random() * 9) : 0,
      seq: seq++,
    },
  };
}

function other(): Record<string, unknown> {
  const r = random();
  const conversationId = pick(conversations);
  if (r < 0.4) return { type: 'typing', conversationId, memberId: pick(members) };
  if (r < 0.6) return { type: 'presence.update', memberId: pick(members), status: pick(['online', 'away', 'busy', 'offline']) };
  if (r < 0.72) return { type: 'conversation.read', conversationId, memberId: pick(members), lastReadAt: isoNow(), unread: false };
  if (r < 0.82) return { type: 'reaction.toggled', conversationId, messageId: uuid(), memberId: pick(members), emoji: pick(['👍', '🎉']), added: random() < 0.8 };
  if (r < 0.88) return { type: 'message.edited', conversationId, messageId: uuid(), bodyMd: body(), editedAt: isoNow() };
  if (r < 0.91) return { type: 'message.deleted', conversationId, messageId: uuid() };
  if (r < 0.94) return { type: 'agent.run.started', conversationId, agentId: uuid(), agentName: 'Builder', agentHandle: 'builder', runId: uuid(), trigger: 'mention' };
  if (r < 0.96) return { type: 'agent.run.finished', conversationId, agentId: uuid(), runId: uuid(), status: 'ok' };
  if (r < 0.98) return { type: 'ping' };
  return { type: 'task.updated', task: { id: uuid(), title: body().slice(0, 60), status: 'doing', assigneeId: pick(members) } };
}

let cursorSeq = 0;
function workload(name: string, events: Record<string, unknown>[]): Workload {
  const frames: Uint8Array[] = [];
  const texts: string[] = [];
  for (const ev of events) {
    const cursor = ev.type === 'typing' || ev.type === 'ping' ? null : `7-${++cursorSeq}`;
    const frame = encodeFrame(ev as never, cursor);
    const text = encodeJson(ev as never, cursor);
    // The same event either way, or the comparison would mean nothing.
    if (!isDeepStrictEqual(decodeFrame(frame), JSON.parse(text))) {
      throw new Error(`frame and JSON differ for ${text}:\n${JSON.stringify(decodeFrame(frame))}`);
    }
    frames.push(frame);
    texts.push(text);
  }
  return { name, frames, texts };
}

const WORKLOADS = [
  workload('messages', Array.from({ length: 2000 }, messageNew)),
  workload('mix', Array.from({ length: 2000 }, () => (random() < 0.5 ? messageNew() : other()))),
];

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

/** A loopback server for the page; resolves with the page's posted result. */
async function servePage(script: string) {
  const data = JSON.stringify(WORKLOADS.map((w) => ({ name: w.name, frames: w.frames.map((f) => [...f]), texts: w.texts })));
  let deliver!: (value: { ok: boolean; timings?: Timing[]; error?: string; agent?: string }) => void;
  const result = new Promise<{ ok: boolean; timings?: Timing[]; error?: string; agent?: string }>((r) => (deliver = r));
  const server = createServer((req, res) => {
    if (req.url === '/result' && req.method === 'POST') {
      let text = '';
      req.on('data', (c: Buffer) => (text += c.toString()));
      req.on('end', () => {
        res.end('ok');
        deliver(JSON.parse(text));
      });
      return;
    }
    const [type, content] =
      req.url === '/bench.js' ? ['text/javascript', script] : req.url === '/workloads.json' ? ['application/json', data] : ['text/html', '<!doctype html><title>frame decode</title><script src="/bench.js"></script>'];
    res.writeHead(200, { 'content-type': `${type}; charset=utf-8`, 'cache-control': 'no-store' });
    res.end(content);
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  return { url, result, close: () => server.close() };
}

async function inChromium(script: string): Promise<Timing[]> {
  const page = await servePage(script);
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS });
  try {
    const tab = await browser.newPage();
    await tab.goto(page.url);
    const r = await page.result;
    if (!r.ok) throw new Error(`Chromium: ${r.error}`);
    return r.timings!;
  } finally {
    await browser.close();
    page.close();
  }
}

async function inWebKit(script: string): Promise<Timing[]> {
  const page = await servePage(script);
  const children: ChildProcess[] = [];
  try {
    let display = process.env.DISPLAY;
    if (!display) {
      display = `:${200 + Math.floor(Math.random() * 300)}`;
      children.push(spawn('Xvfb', [display, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' }));
      await new Promise((r) => setTimeout(r, 800));
    }
    const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' };
    if (process.getuid?.() === 0) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = '1';
    const browser = spawn(MINIBROWSER, [page.url], { env, stdio: 'ignore', detached: true });
    children.push(browser);
    let timer: NodeJS.Timeout | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('MiniBrowser posted nothing within 180 s')), 180_000);
    });
    // Cleared once the page has answered, or the run would wait out the 180 s before it ends.
    const r = await Promise.race([page.result, timeout]).finally(() => clearTimeout(timer));
    if (!r.ok) throw new Error(`MiniBrowser: ${r.error}`);
    return r.timings!;
  } finally {
    for (const child of children.reverse()) {
      try {
        // MiniBrowser leads a process group of its own (its web and network processes).
        if (child.spawnargs[0] === MINIBROWSER) process.kill(-child.pid!, 'SIGKILL');
        else child.kill('SIGKILL');
      } catch {
        // gone already
      }
    }
    page.close();
  }
}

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
    else if (engine === 'chromium') print('V8 (Chromium, headless)', await inChromium(script));
    else if (engine === 'webkit') print('JavaScriptCore (MiniBrowser)', await inWebKit(script));
    else throw new Error(`unknown engine ${engine}`);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
