import { describe, expect, it } from 'vitest';
import { completeMention, mentionPicks, typedMention } from './comment-mentions';

describe('comment mentions', () => {
  it.each([
    ['at the start', '@ad', 3, { q: 'ad', at: 0 }],
    ['after a space', 'hi @Ad', 6, { q: 'ad', at: 3 }],
    ['a bare "@"', 'hi @', 4, { q: '', at: 3 }],
    ['inside an address', 'mail a@b', 8, null],
    ['after a space in the query', '@ad x', 5, null],
    ['after an opening parenthesis', '(@br', 4, { q: 'br', at: 1 }],
  ])('%s', (_name, text, caret, expected) => {
    expect(typedMention(text, caret)).toEqual(expected);
  });

  const members = Array.from({ length: 12 }, (_, i) => ({ memberId: 'm' + i, handle: 'ada' + i, name: 'Ada ' + i, kind: 'user' as const }));

  it('offers "everyone" first, leaves the author out and stops at 9', () => {
    const picks = mentionPicks('', members, 'm0');
    expect(picks).toHaveLength(9);
    expect(picks[0]!.handle).toBe('everyone');
    expect(picks.map((p) => p.memberId)).not.toContain('m0');
    expect(mentionPicks('ada1', members, null).map((p) => p.handle)).toEqual(['ada1', 'ada10', 'ada11']);
  });

  it.each([
    ['adds a space', 'hi @ad', 3, 'ada', 'hi @ada ', 8],
    ['keeps the following space', 'hi @ad there', 3, 'ada', 'hi @ada there', 7],
    ['replaces the handle past the caret', 'hi @adxyz!', 3, 'bruno', 'hi @bruno !', 10],
  ])('completing %s', (_name, text, at, handle, out, caret) => {
    expect(completeMention(text, at, handle)).toEqual({ text: out, caret });
  });
});
