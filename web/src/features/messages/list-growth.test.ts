import { describe, expect, it } from 'vitest';
import { olderArrivedAbove } from './list-growth';

// The list after the change, oldest first.
const indexIn = (ids: string[]) => (id: string) => ids.indexOf(id);

describe('which end of a grown message list got the new messages', () => {
  it.each([
    { what: 'new messages at the foot', firstId: 'm1', following: true, after: ['m1', 'm2', 'm3'], older: false },
    { what: 'an older page above', firstId: 'm1', following: false, after: ['m0a', 'm0b', 'm1', 'm2'], older: true },
    { what: 'an older page above while following', firstId: 'm1', following: true, after: ['m0', 'm1', 'm2'], older: true },
    // A refresh after missed events puts the newest messages in place of what the list held.
    { what: 'the list replaced by its newest messages, following', firstId: 'm1', following: true, after: ['m7', 'm8', 'm9', 'm10'], older: false },
    { what: 'the list replaced by its newest messages, read further up', firstId: 'm1', following: false, after: ['m7', 'm8', 'm9', 'm10'], older: true },
    { what: 'a list that was empty', firstId: null, following: true, after: ['m1'], older: false },
  ])('$what', ({ firstId, following, after, older }) => {
    expect(olderArrivedAbove({ firstId, following }, after[0] ?? null, indexIn(after))).toBe(older);
  });
});
