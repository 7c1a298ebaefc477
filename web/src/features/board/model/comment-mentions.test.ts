import { describe, expect, it } from 'vitest';
import { mentionPicks } from './comment-mentions';

describe('comment mentions', () => {
  const members = Array.from({ length: 12 }, (_, i) => ({ memberId: 'm' + i, handle: 'ada' + i, name: 'Ada ' + i, kind: 'user' as const }));

  it('offers "everyone" first, leaves the author out and stops at 9', () => {
    const picks = mentionPicks('', members, 'm0');
    expect(picks).toHaveLength(9);
    expect(picks[0]!.handle).toBe('everyone');
    expect(picks.map((p) => p.memberId)).not.toContain('m0');
    expect(mentionPicks('ada1', members, null).map((p) => p.handle)).toEqual(['ada1', 'ada10', 'ada11']);
  });
});
