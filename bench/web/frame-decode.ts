// Decoding realtime frames: the page's binary decoder against JSON.parse of
// the same events as text, measured in the same run.
// Run: npx tsx bench/web/frame-decode.ts
import { decodeFrame } from '../../web/src/shared/realtime/frame-codec';

const hex = (text: string) => Uint8Array.from(text.split(' ').map((b) => parseInt(b, 16)));

const FRAMES: [Uint8Array, string][] = [
  [
    hex(
      '0A 03 33 2D 37 A2 01 31 0A 02 63 31 12 2B 0A 02 6D 31 12 02 63 31 1A 04 6D 65 6D 31 2A 02 68 69 32 02 5B 5D 3A 04 6D 65 6D 32 40 80 D0 95 FF BC 31 4A 02 5B 5D 50 00 58 2A',
    ),
    JSON.stringify({
      type: 'message.new',
      conversationId: 'c1',
      message: {
        id: 'm1',
        conversationId: 'c1',
        memberId: 'mem1',
        parentId: null,
        bodyMd: 'hi',
        attachmentsJson: [],
        mentions: ['mem2'],
        ts: '2023-11-14T22:13:20.000Z',
        reactions: [],
        replyCount: 0,
        seq: 42,
      },
      _c: '3-7',
    }),
  ],
  [hex('0A 03 31 2D 35 C2 01 08 0A 02 63 31 12 02 6D 31'), JSON.stringify({ type: 'typing', conversationId: 'c1', memberId: 'm1', _c: '1-5' })],
  [hex('CA 01 06 0A 02 6D 31 10 02'), JSON.stringify({ type: 'presence.update', memberId: 'm1', status: 'away' })],
  [hex('6A 00'), JSON.stringify({ type: 'ping' })],
];

const COUNT = 100_000;
const binary = Array.from({ length: COUNT }, (_, i) => FRAMES[i % FRAMES.length]![0]);
const texts = Array.from({ length: COUNT }, (_, i) => FRAMES[i % FRAMES.length]![1]);

function time(run: () => void): number {
  run(); // warm-up
  let best = Infinity;
  for (let round = 0; round < 5; round++) {
    const start = process.hrtime.bigint();
    run();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

let sink = 0;
const decodeMs = time(() => {
  for (const frame of binary) sink += decodeFrame(frame).type.length;
});
const jsonMs = time(() => {
  for (const text of texts) sink += (JSON.parse(text) as { type: string }).type.length;
});

console.log(`frames: ${COUNT} (${FRAMES.length} kinds, round robin); checksum ${sink}`);
console.log(`decodeFrame: ${decodeMs.toFixed(1)} ms; JSON.parse: ${jsonMs.toFixed(1)} ms`);
console.log(`ratio decodeFrame / JSON.parse: ${(decodeMs / jsonMs).toFixed(2)}`);
