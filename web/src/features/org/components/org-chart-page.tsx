import { useQueryClient } from '@tanstack/react-query';
import { memo, useEffect, useId, useMemo, useState } from 'react';
import { Link, useSearchParams } from 'react-router';
import type { OrgNode } from '../../../../../protocol/src/api';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { countedPhrase } from '../../../shared/i18n/plural';
import { useMe } from '../../../shared/session/session-queries';
import { Avatar } from '../../../shared/ui/avatar';
import { Modal } from '../../../shared/ui/modal';
import { paneStore } from '../../../shared/panes/pane-store';
import { assignManager, useOrg } from '../api/org-api';
import { addReportCandidates, buildOrgTree, drawOrder, type OrgTree } from '../model/org-tree';
import { useDrawnInSteps } from '../../../shared/ui/use-drawn-in-steps';
import './org.css';
import { LearnButton } from '../../../shared/learn/learn-button';

function botDot(status: string | null): string {
  if (status === 'working') return 'working';
  return status === 'idle' || status === 'provisioning' ? 'idle' : 'offline';
}

const Card = memo(function Card({ node }: { node: OrgNode }) {
  return (
    <button type="button" className="tw-org-card" onClick={() => paneStore.getState().openDetails(node.memberId)}>
      <span aria-hidden="true">
        <Avatar name={node.name} agent={node.kind === 'agent'} status={node.kind === 'agent' ? botDot(node.status) : undefined} />
      </span>
      <span className="tw-org-who">
        <strong>{node.name}</strong>
        <span className="tw-muted" dir="ltr">@{node.handle}</span>
        {node.title ? <span className="tw-small">{node.title}</span> : null}
      </span>
    </button>
  );
});

/** Adds a person or bot of the team as a report of one manager. */
export function AddReportDialog({ manager, nodes, onClose }: { manager: OrgNode; nodes: readonly OrgNode[]; onClose: () => void }) {
  const tx = useTx();
  const client = useQueryClient();
  const selectId = useId();
  const [choice, setChoice] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const candidates = addReportCandidates(nodes, manager.memberId);
  const title = tx('Add report for {name}', { name: manager.name });
  const submit = async () => {
    if (!choice || busy) return;
    setBusy(true);
    setError(null);
    try {
      await assignManager(client, { memberId: choice, reportsTo: manager.memberId });
      onClose();
    } catch (err) {
      setError(errorMessage(err));
      setBusy(false);
    }
  };
  return (
    <Modal onClose={onClose} label={title} className="tw-org-dialog">
      <h2>{title}</h2>
      <p className="tw-muted">{tx('Choose a person or bot already in this team. This changes their reporting line.')}</p>
      <label htmlFor={selectId}>{tx('Team member')}</label>
      <select id={selectId} className="tw-select" value={choice} disabled={busy} onChange={(e) => setChoice(e.target.value)}>
        <option value="">{tx('Choose a team member')}</option>
        {candidates.map((n) => (
          <option key={n.memberId} value={n.memberId}>
            {n.name} (@{n.handle})
          </option>
        ))}
      </select>
      <Link to={`/bots?invite=1&reportsTo=${encodeURIComponent(manager.memberId)}`} onClick={onClose}>
        {tx('Link a new bot, then return to this manager')}
      </Link>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      <div className="tw-row">
        <button type="button" className="tw-btn" onClick={onClose}>
          {tx('Cancel')}
        </button>
        <button type="button" className="tw-btn tw-btn-primary" disabled={!choice || busy} onClick={() => void submit()}>
          {busy ? tx('Saving…') : tx('Assign')}
        </button>
      </div>
    </Modal>
  );
}

interface ChartDrawing {
  tree: OrgTree;
  /** Each node's place in document order. */
  order: ReadonlyMap<string, number>;
  /** Nodes at places below this one are drawn. */
  drawn: number;
}

function Branch({ node, chart, admin, onAdd, tx }: { node: OrgNode; chart: ChartDrawing; admin: boolean; onAdd: (n: OrgNode) => void; tx: ReturnType<typeof useTx> }) {
  const place = chart.order.get(node.memberId) ?? Infinity;
  // A report sits after its manager in document order, so a cycle cannot lead back up.
  const reports = (chart.tree.children.get(node.memberId) ?? []).filter((r) => (chart.order.get(r.memberId) ?? -1) > place && (chart.order.get(r.memberId) ?? Infinity) < chart.drawn);
  return (
    <li className="tw-org-node">
      <Card node={node} />
      {reports.length > 0 || admin ? (
        <ul className="tw-org-reports">
          {reports.map((r) => (
            <Branch key={r.memberId} node={r} chart={chart} admin={admin} onAdd={onAdd} tx={tx} />
          ))}
          {admin ? (
            <li className="tw-org-node">
              <button type="button" className="tw-org-add" title={tx('Add report for {name}', { name: node.name })} onClick={() => onAdd(node)}>
                + {tx('Add report')}
              </button>
            </li>
          ) : null}
        </ul>
      ) : null}
    </li>
  );
}

/**
 * Nodes drawn at once: more than a tall window shows (11 entries at 1280 x 800). The first render holds the
 * chart's answer, so this step shares its task with the signed-in frame's first render.
 */
const NODES_FIRST = 24;
/** Nodes added after each painted frame until the whole chart is drawn. */
const NODES_PER_STEP = 60;

/** The reporting tree of the team's people and bots. */
export function OrgChartPage() {
  const tx = useTx();
  const lang = useLanguage();
  const org = useOrg();
  const me = useMe().data;
  const [params, setParams] = useSearchParams();
  const [adding, setAdding] = useState<OrgNode | null>(null);
  const admin = me?.workspaces?.find((w) => w.id === me.workspaceId)?.role === 'admin' && me?.spectator !== true;
  const nodes = org.data?.nodes;
  const reportsTo = params.get('reportsTo');

  useEffect(() => {
    if (!reportsTo || !nodes || !admin) return;
    const manager = nodes.find((n) => n.memberId === reportsTo);
    if (manager) setAdding(manager);
    const next = new URLSearchParams(params);
    next.delete('reportsTo');
    setParams(next, { replace: true });
  }, [reportsTo, nodes, admin, params, setParams]);

  const head = (summary: string | null) => (
    <header className="tw-page-head">
      <h1>{tx('Org chart')}</h1>
      {summary ? <span className="tw-muted">{summary}</span> : null}
      <LearnButton page="org" />
    </header>
  );
  // A chart of hundreds is drawn from its top a step at a time (see useDrawnInSteps).
  const tree = useMemo(() => buildOrgTree(nodes ?? []), [nodes]);
  const order = useMemo(() => drawOrder(tree), [tree]);
  const drawn = useDrawnInSteps(order.size, NODES_FIRST, NODES_PER_STEP, nodes !== undefined);
  const chart = useMemo(() => ({ tree, order, drawn }), [tree, order, drawn]);

  if (!nodes) return <section className="tw-work-page">{head(null)}{org.isPending ? <p role="status">{tx('Loading…')}</p> : null}</section>;
  if (nodes.length === 0) return <section className="tw-work-page">{head(null)}<p className="tw-muted">{tx('No members yet.')}</p></section>;
  const summary = [
    tx(countedPhrase(lang, nodes.length, { one: '{count} member', other: '{count} members' }), { count: nodes.length }),
    tree.roots.length > 0 ? tx(countedPhrase(lang, tree.roots.length, { one: 'one\u0004{count} at top', other: '{count} at top' }), { count: tree.roots.length }) : null,
    tree.orphans > 0 ? tx(countedPhrase(lang, tree.orphans, { one: '{count} orphan', other: '{count} orphans' }), { count: tree.orphans }) : null,
  ]
    .filter((part) => part !== null)
    .join(' · ');

  return (
    <section className="tw-work-page tw-org">
      {head(summary)}
      {tree.roots.length === 0 ? (
        <>
          <p className="tw-muted">{tx('No one\'s at the top yet. Open a member\'s profile and set their manager to "Top of tree" to anchor the tree.')}</p>
          <ul className="tw-org-grid">
            {nodes.map((n) => (
              <li key={n.memberId}>
                <Card node={n} />
              </li>
            ))}
          </ul>
        </>
      ) : (
        <ul className="tw-org-tree">
          {tree.roots
            .filter((r) => (order.get(r.memberId) ?? Infinity) < drawn)
            .map((r) => (
              <Branch key={r.memberId} node={r} chart={chart} admin={admin} onAdd={setAdding} tx={tx} />
            ))}
        </ul>
      )}
      {adding ? <AddReportDialog manager={adding} nodes={nodes} onClose={() => setAdding(null)} /> : null}
    </section>
  );
}
