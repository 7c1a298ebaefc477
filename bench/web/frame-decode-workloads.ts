// The frame-decode bench's workloads: the same events as binary frames and as JSON texts, both made by the
// server's own encoder, and checked to decode to the same event before anything is timed. Seeded, so every
// run (and the A/B run of decoder variants) decodes the same frames.
import { isDeepStrictEqual } from 'node:util';
import { encodeFrame, encodeJson } from '../../server/src/realtime/codec';
import { decodeFrame } from '../../web/src/shared/realtime/frame-codec';
import type { Workload } from './frame-decode-page';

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

export const WORKLOADS = [
  workload('messages', Array.from({ length: 2000 }, messageNew)),
  workload('mix', Array.from({ length: 2000 }, () => (random() < 0.5 ? messageNew() : other()))),
];
