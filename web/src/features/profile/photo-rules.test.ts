import { describe, expect, it } from 'vitest';
import { AVATAR_MAX_BYTES, detectImageType, photoAcceptable } from './photo-rules';

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
const PNG = [137, 80, 78, 71, 13, 10, 26, 10];
const JPEG = [255, 216, 255, 224];

describe('detectImageType', () => {
  it.each<[string, Uint8Array, ReturnType<typeof detectImageType>]>([
    ['PNG', bytes(PNG, [0, 0, 0, 13]), 'png'],
    ['JPEG', bytes(JPEG), 'jpeg'],
    ['GIF87a', bytes('GIF87a'), 'gif'],
    ['GIF89a', bytes('GIF89a', [1, 0]), 'gif'],
    ['WebP', bytes('RIFF', [0, 0, 0, 0], 'WEBP'), 'webp'],
    ['RIFF that is not WebP', bytes('RIFF', [0, 0, 0, 0], 'WAVE'), null],
    ['a PNG signature cut short', bytes(PNG.slice(0, 7)), null],
    ['GIF88a', bytes('GIF88a'), null],
    ['plain text', bytes('hello, world'), null],
    ['nothing', new Uint8Array(0), null],
  ])('%s', (_name, head, type) => {
    expect(detectImageType(head)).toBe(type);
  });
});

describe('photoAcceptable', () => {
  const file = (head: number[], size: number, name: string) => {
    const body = new Uint8Array(size);
    body.set(head.slice(0, size));
    return new File([body], name);
  };
  it.each<[string, File, boolean]>([
    ['a PNG of exactly 2 MiB', file(PNG, AVATAR_MAX_BYTES, 'me.png'), true],
    ['a PNG one byte over', file(PNG, AVATAR_MAX_BYTES + 1, 'me.png'), false],
    ['an empty file', file([], 0, 'me.png'), false],
    ['JPEG bytes in a file named .png', file(JPEG, 2048, 'me.png'), true],
    ['a text file named .png', file([...'not a picture'].map((c) => c.charCodeAt(0)), 13, 'me.png'), false],
  ])('%s', async (_name, f, ok) => {
    expect(await photoAcceptable(f)).toBe(ok);
  });
});
