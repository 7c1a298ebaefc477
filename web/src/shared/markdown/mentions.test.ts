import { describe, expect, it } from 'vitest';
import { handleCandidates, isMentionBoundary, matchHandle, mentionedMemberIds, normalizeMention, parseMentions } from './mentions';

describe('parseMentions', () => {
  it.each([
    ['a handle followed by a period', 'thanks @ann.', ['ann']],
    ['trailing underscores and dashes', '@bob_- and @bob', ['bob']],
    ['one character is no mention', '@a hi', []],
    ['two characters are', '@ab hi', ['ab']],
    ['forty characters are', '@' + 'x'.repeat(40), ['x'.repeat(40)]],
    ['forty-one are not', '@' + 'x'.repeat(41), []],
    ['an e-mail address is not', 'mail ann@example.com', []],
    ['after an opening parenthesis', 'ask (@kit)', ['kit']],
    ['after brackets and quotes', '[@one] {@two} <@three> "@four" \'@five\' “@six” ‘@seven’', ['one', 'two', 'three', 'four', 'five', 'six', 'seven']],
    ['normalised: case and full-width letters', '@ANN @Ａｎｎ', ['ann']],
    ['any script', '@김철수 @Łukasz', ['김철수', 'łukasz']],
    ['duplicates once, in order of first appearance', '@b1 @a1 @b1', ['b1', 'a1']],
    ['a handle that starts with punctuation is none', '@.ann @_x', []],
  ])('%s', (_name, text, expected) => expect(parseMentions(text)).toEqual(expected));

  it('HTML text also starts a mention after a tag or an entity', () => {
    expect(parseMentions('&quot;@ann&quot; <b>x</b>@bob', true)).toEqual(['ann', 'bob']);
    expect(parseMentions('&quot;@ann', false)).toEqual([]);
  });

  it('normalizeMention folds case and compatibility forms', () => {
    expect(normalizeMention('ＫＩＴ')).toBe('kit');
  });

  it.each([
    [null, true],
    [' ', true],
    ['\n', true],
    ['(', true],
    ['a', false],
    ['>', false],
    [';', false],
  ])('isMentionBoundary(%j) is %s', (ch, expected) => expect(isMentionBoundary(ch)).toBe(expected));
});

describe('Korean particles', () => {
  it('name + 님 + 에게 gives the handle, then less 에게, then the bare name', () => {
    expect(handleCandidates('김철수님에게')).toEqual(['김철수님에게', '김철수님', '김철수']);
  });

  it('a remainder shorter than two code points is never a candidate', () => {
    expect(handleCandidates('철님')).toEqual(['철님']);
    expect(matchHandle('철님', new Set(['철']))).toBeNull();
  });

  it('tries the shortest particle first', () => {
    // "에게서" and "서"-less forms: "에게서" is tried after shorter ones that also end the text.
    expect(handleCandidates('민수에게서')).toEqual(['민수에게서', '민수']);
    expect(handleCandidates('지민이가')[1]).toBe('지민이');
  });

  it('matchHandle answers the first known candidate', () => {
    expect(matchHandle('김철수님에게', new Set(['김철수', '김철수님']))).toBe('김철수님');
    expect(matchHandle('김철수님에게', (h) => h === '김철수')).toBe('김철수');
    expect(matchHandle('nobody', new Set())).toBeNull();
  });
});

describe('mentionedMemberIds', () => {
  const directory = [
    { memberId: 'me', handle: 'me_self' },
    { memberId: 'm1', handle: 'Ann' },
    { memberId: 'm2', handle: '김철수' },
    { memberId: 'm3', handle: null },
  ];

  it.each([
    ['everyone means every member but the author', 'hi @everyone', ['m1', 'm2', 'm3']],
    ['a known handle, also with particles', '@김철수님에게 and @ann', ['m2', 'm1']],
    ['the author is never included', '@me_self', []],
    ['each id once', '@ann @ANN @everyone', ['m1', 'm2', 'm3']],
    ['"channel" is not resolved here', '@channel', []],
    ['unknown handles add nothing', '@zed', []],
  ])('%s', (_name, text, expected) => expect(mentionedMemberIds(text, directory, 'me')).toEqual(expected));

  it('reads a directory map too', () => {
    const map = new Map(directory.map((d) => [d.memberId, d]));
    expect(mentionedMemberIds('@ann', map, 'me')).toEqual(['m1']);
  });
});
