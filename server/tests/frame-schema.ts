import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import protobuf from 'protobufjs';

const root = protobuf.parse(readFileSync(fileURLToPath(new URL('./fixtures/frames.proto', import.meta.url)), 'utf8')).root;
const Frame = root.lookupType('Frame');

export function decodeWithProtobuf(bytes: Uint8Array): Record<string, unknown> {
  const decoded = Frame.decode(bytes);
  return strip(Frame.toObject(decoded, { longs: Number, defaults: false, oneofs: true })) as Record<string, unknown>;
}

/** Drops the virtual oneof members that proto3 `optional` fields add ("_seq" and so on). */
function strip(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(strip);
  if (v && typeof v === 'object') {
    return Object.fromEntries(Object.entries(v).filter(([k]) => !k.startsWith('_')).map(([k, x]) => [k, strip(x)]));
  }
  return v;
}

