import { describe, expect, it } from 'vitest';
import type { OrgNode } from '../../../../protocol/src/api';
import { addReportCandidates, buildOrgTree, managerCandidates } from './model/org-tree';

const node = (memberId: string, name: string, reportsTo: string | null, kind: 'user' | 'agent' = 'user', title: string | null = null): OrgNode => ({
  memberId,
  name,
  handle: name.toLowerCase(),
  avatarColor: '#555',
  kind,
  status: null,
  title,
  reportsTo,
});
const ids = (list: readonly OrgNode[]) => list.map((n) => n.memberId);

describe('the org tree', () => {
  it('puts people before bots, then names in order, on every level', () => {
    const tree = buildOrgTree([node('b', 'Zed', null), node('q', 'Quill', null, 'agent'), node('a', 'Ada', null), node('c2', 'Cy', 'a', 'agent'), node('c1', 'Bo', 'a')]);
    expect(ids(tree.roots)).toEqual(['a', 'b', 'q']);
    expect(ids(tree.children.get('a')!)).toEqual(['c1', 'c2']);
    expect(tree.orphans).toBe(0);
  });

  it('makes a member whose manager left a root, and counts it as an orphan', () => {
    const tree = buildOrgTree([node('a', 'Ada', null), node('x', 'Xi', 'gone')]);
    expect(ids(tree.roots)).toEqual(['a', 'x']);
    expect(tree.orphans).toBe(1);
  });

  it('has no root when everyone sits in a cycle', () => {
    const tree = buildOrgTree([node('a', 'Ada', 'b'), node('b', 'Bo', 'a')]);
    expect(tree.roots).toEqual([]);
  });

  it('leaves a cycle that no root reaches outside the tree', () => {
    const tree = buildOrgTree([node('r', 'Root', null), node('a', 'Ada', 'b'), node('b', 'Bo', 'a')]);
    expect(ids(tree.roots)).toEqual(['r']);
    expect(tree.children.get('r')).toBeUndefined();
  });
});

describe('adding a report', () => {
  const nodes = [node('top', 'Top', null), node('mid', 'Mid', 'top'), node('m', 'Manager', 'mid'), node('r', 'Report', 'm'), node('o', 'Other', null), node('deep', 'Deep', 'r')];

  it('offers neither the manager, its chain upwards, nor its reports', () => {
    expect(ids(addReportCandidates(nodes, 'm'))).toEqual(['o', 'deep']);
  });

  it('stops following the chain where it repeats', () => {
    const loop = [node('a', 'A', 'b'), node('b', 'B', 'c'), node('c', 'C', 'a'), node('d', 'D', null)];
    expect(ids(addReportCandidates(loop, 'a'))).toEqual(['d']);
  });
});

describe('the manager picker', () => {
  const nodes = [node('t', 'Target', null), node('r1', 'Report', 't'), node('r2', 'Grand', 'r1'), node('o', 'Olga', null, 'user', 'Designer'), node('p', 'Pia', 'o'), node('loop', 'Loop', 'r2')];

  it('never offers the member, its reports or their reports', () => {
    expect(ids(managerCandidates(nodes, 't', ''))).toEqual(['o', 'p']);
  });

  it.each([
    ['DESIGN', ['o']],
    ['  pia ', ['p']],
    ['nobody', []],
  ])('filters by name, handle or title: %j', (filter, expected) => {
    expect(ids(managerCandidates(nodes, 't', filter))).toEqual(expected);
  });

  it('offers at most 50, in the server order', () => {
    const many = Array.from({ length: 60 }, (_, i) => node('n' + i, 'N' + i, null));
    const offered = managerCandidates(many, 'n0', '');
    expect(offered).toHaveLength(50);
    expect(offered[0]!.memberId).toBe('n1');
  });
});
