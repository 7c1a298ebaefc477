// The reporting tree of the org chart and the choices of its two pickers.
import type { OrgNode } from '../../../../../protocol/src/api';

export interface OrgTree {
  roots: OrgNode[];
  children: Map<string, OrgNode[]>;
  /** Nodes whose manager is not among the nodes. */
  orphans: number;
}

/** People before bots, then by name. */
export function byPeopleThenName(a: OrgNode, b: OrgNode): number {
  if (a.kind !== b.kind) return a.kind === 'user' ? -1 : 1;
  return (a.name ?? '').localeCompare(b.name ?? '');
}

/** A node hangs under its manager when that member is among the nodes; otherwise it is a root. */
export function buildOrgTree(nodes: readonly OrgNode[]): OrgTree {
  const ids = new Set(nodes.map((n) => n.memberId));
  const roots: OrgNode[] = [];
  const children = new Map<string, OrgNode[]>();
  let orphans = 0;
  for (const node of nodes) {
    const parent = node.reportsTo;
    if (parent && ids.has(parent) && parent !== node.memberId) {
      const list = children.get(parent) ?? [];
      list.push(node);
      children.set(parent, list);
    } else {
      roots.push(node);
      if (parent && !ids.has(parent)) orphans++;
    }
  }
  roots.sort(byPeopleThenName);
  for (const list of children.values()) list.sort(byPeopleThenName);
  return { roots, children, orphans };
}

/**
 * The place of every drawn node in the chart's document order (each root, then its reports depth first,
 * in the tree's order): drawing the nodes up to a place draws the chart from its top.
 */
export function drawOrder(tree: OrgTree): Map<string, number> {
  const order = new Map<string, number>();
  const visit = (node: OrgNode) => {
    if (order.has(node.memberId)) return;
    order.set(node.memberId, order.size);
    for (const report of tree.children.get(node.memberId) ?? []) visit(report);
  };
  for (const root of tree.roots) visit(root);
  return order;
}

/** Everyone below a member, through any depth of reports (a cycle is followed once). */
export function descendantsOf(nodes: readonly OrgNode[], memberId: string): Set<string> {
  const below = new Set<string>();
  const queue = [memberId];
  while (queue.length > 0) {
    const id = queue.shift()!;
    for (const n of nodes) {
      if (n.reportsTo === id && !below.has(n.memberId)) {
        below.add(n.memberId);
        queue.push(n.memberId);
      }
    }
  }
  below.delete(memberId);
  return below;
}

/** Who may be added as a report of `managerId`: not the manager, not above it, not already under it. */
export function addReportCandidates(nodes: readonly OrgNode[], managerId: string): OrgNode[] {
  const byId = new Map(nodes.map((n) => [n.memberId, n]));
  const excluded = new Set([managerId]);
  let up = byId.get(managerId)?.reportsTo ?? null;
  while (up && !excluded.has(up)) {
    excluded.add(up);
    up = byId.get(up)?.reportsTo ?? null;
  }
  return nodes.filter((n) => !excluded.has(n.memberId) && n.reportsTo !== managerId);
}

export const MANAGER_CANDIDATES_MAX = 50;

/** Whom `targetId` may report to: anyone but itself and those below it, filtered, at most 50, in the server's order. */
export function managerCandidates(nodes: readonly OrgNode[], targetId: string, filter: string): OrgNode[] {
  const below = descendantsOf(nodes, targetId);
  const q = filter.trim().toLowerCase();
  const has = (v: string | null | undefined) => (v ?? '').toLowerCase().includes(q);
  return nodes
    .filter((n) => n.memberId !== targetId && !below.has(n.memberId))
    .filter((n) => q === '' || has(n.name) || has(n.handle) || has(n.title))
    .slice(0, MANAGER_CANDIDATES_MAX);
}
