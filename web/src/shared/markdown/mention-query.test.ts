import { describe, expect, it } from 'vitest';
import { activeMentionQuery, insertMention, mentionSuggestions } from './mention-query';

describe('mentions while typing', () => {
  it.each([
    ['hi @ad', 6, { q: 'ad', at: 3 }],
    ['@', 1, { q: '', at: 0 }],
    ['(@Bru', 5, { q: 'bru', at: 1 }],
    ['mail ada@example', 16, null],
    ['@ada hello', 10, null],
    ['line\n@qu', 8, { q: 'qu', at: 5 }],
  ])('%j at %d', (text, caret, query) => expect(activeMentionQuery(text, caret)).toEqual(query));

  it.each([
    ['hi @ad', 3, 'ada', 'hi @ada ', 8],
    ['hi @ad there', 3, 'ada', 'hi @ada there', 7],
    ['@brxx,', 0, 'bruno', '@bruno ,', 7],
  ])('completing %j', (text, at, handle, out, caret) => expect(insertMention(text, at, handle)).toEqual({ text: out, caret }));

  it('suggests the broadcast entry first and at most nine', () => {
    const dir = Array.from({ length: 12 }, (_, i) => ({ memberId: 'm' + i, handle: 'e' + i, name: 'E' + i, kind: 'user' }) as never);
    const all = mentionSuggestions('e', dir);
    expect(all).toHaveLength(9);
    expect(all[0]!.memberId).toBe('__everyone__');
    expect(mentionSuggestions('e1', dir).map((s) => s.handle)).toEqual(['e1', 'e10', 'e11']);
  });
});

// The same rules as the task comments' picker first had them.
describe('mentions while typing a comment', () => {
  it.each([
    ['at the start', '@ad', 3, { q: 'ad', at: 0 }],
    ['after a space', 'hi @Ad', 6, { q: 'ad', at: 3 }],
    ['a bare "@"', 'hi @', 4, { q: '', at: 3 }],
    ['inside an address', 'mail a@b', 8, null],
    ['after a space in the query', '@ad x', 5, null],
    ['after an opening parenthesis', '(@br', 4, { q: 'br', at: 1 }],
  ])('%s', (_name, text, caret, expected) => {
    expect(activeMentionQuery(text, caret)).toEqual(expected);
  });

  it.each([
    ['adds a space', 'hi @ad', 3, 'ada', 'hi @ada ', 8],
    ['keeps the following space', 'hi @ad there', 3, 'ada', 'hi @ada there', 7],
    ['replaces the handle past the caret', 'hi @adxyz!', 3, 'bruno', 'hi @bruno !', 10],
  ])('completing %s', (_name, text, at, handle, out, caret) => {
    expect(insertMention(text, at, handle)).toEqual({ text: out, caret });
  });
});
