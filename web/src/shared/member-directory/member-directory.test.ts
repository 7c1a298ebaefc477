import { describe, expect, it } from 'vitest';
import type { MemberDirectory } from '../../../../protocol/src/api';
import { cachedMemberDirectory, memberById, memberDirectory } from './member-directory';
import { membersKey } from './members-query';
import { testQueryClient } from '../../../tests/render';

describe('member directory', () => {
  it('a later directory entry with the same id wins', () => {
    const human = { memberId: 'm1', kind: 'user', name: 'Ann' } as never;
    const agent = { memberId: 'm1', kind: 'agent', name: 'Kit' } as never;
    expect(memberDirectory({ humans: [human], agents: [agent] }).get('m1')).toBe(agent);
  });

  it('reads the cached members answer: empty before it, unknown ids undefined, one map per answer', () => {
    const qc = testQueryClient();
    expect(cachedMemberDirectory(qc).size).toBe(0);
    const answer: MemberDirectory = { humans: [{ memberId: 'M2', kind: 'user', name: 'Bea' } as never], agents: [] };
    qc.setQueryData(membersKey, answer);
    expect(memberById(qc, 'M2')?.name).toBe('Bea');
    expect(memberById(qc, 'ghost')).toBeUndefined();
    expect(cachedMemberDirectory(qc)).toBe(cachedMemberDirectory(qc));
    qc.setQueryData(membersKey, { humans: [], agents: [] });
    expect(memberById(qc, 'M2')).toBeUndefined();
  });
});
