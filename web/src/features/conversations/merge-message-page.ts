import type { Message, MessagePage } from '../../../../protocol/src/api';
import { flattenPages, isOptimistic, singlePage, type MessagePages } from './message-pages';

function numericSeq(message: Message): number | null {
  return typeof message.seq === 'number' && Number.isFinite(message.seq) ? message.seq : null;
}

/**
 * Merges a freshly fetched newest page into a cached list.
 *
 * `baseline` is the list as it was when the refresh started: a cached message
 * missing from it arrived while the request was in flight and is kept when
 * the fresh page cannot already hold it. Older history is kept only when the
 * fresh page joins it without a gap; otherwise it is dropped and paging loads
 * it again. The result is always a single page.
 */
export function mergeMessagePage(cached: MessagePages | undefined, fresh: MessagePage, baseline: readonly Message[]): MessagePages {
  const current = flattenPages(cached);
  if (current.length === 0) return singlePage([...fresh.messages], fresh.hasMore);

  const freshIds = new Set(fresh.messages.map((m) => m.id));
  const baselineIds = new Set(baseline.map((m) => m.id));
  const freshSeqs = fresh.messages.map(numericSeq);
  const allSeq = fresh.messages.length > 0 && freshSeqs.every((s) => s !== null);
  const lo = allSeq ? Math.min(...(freshSeqs as number[])) : Number.NaN;
  const hi = allSeq ? Math.max(...(freshSeqs as number[])) : Number.NaN;

  const extras = current.filter((m) => {
    if (freshIds.has(m.id)) return false;
    if (isOptimistic(m)) return true;
    if (baselineIds.has(m.id)) return false;
    const seq = numericSeq(m);
    return !allSeq || (seq !== null && seq > hi);
  });

  let prevTop = Number.NEGATIVE_INFINITY;
  if (allSeq) {
    for (const m of baseline) {
      const seq = numericSeq(m);
      if (seq !== null && seq <= hi && seq > prevTop) prevTop = seq;
    }
  }

  if (allSeq && fresh.hasMore && prevTop + 1 >= lo) {
    const older = current.filter((m) => {
      const seq = numericSeq(m);
      return seq !== null && seq < lo && !freshIds.has(m.id);
    });
    const firstCached = cached?.pages.find((page) => page.messages.length > 0);
    const hasMore = older.length > 0 && firstCached ? firstCached.hasMore : fresh.hasMore;
    return singlePage([...older, ...fresh.messages, ...extras], hasMore);
  }
  return singlePage([...fresh.messages, ...extras], fresh.hasMore);
}

/**
 * The newest page of a list, fetched while the list's cache entry may have
 * gained messages by event: those the page does not hold and cannot hold yet
 * (newer than its newest, or not yet confirmed) are appended to it.
 */
export function withLateArrivals(fresh: MessagePage, cached: MessagePages | undefined): MessagePage {
  const current = flattenPages(cached);
  if (current.length === 0) return fresh;
  const freshIds = new Set(fresh.messages.map((m) => m.id));
  const seqs = fresh.messages.map(numericSeq);
  const allSeq = seqs.every((s) => s !== null);
  const hi = allSeq && seqs.length > 0 ? Math.max(...(seqs as number[])) : Number.NEGATIVE_INFINITY;
  const late = current.filter((m) => {
    if (freshIds.has(m.id)) return false;
    if (isOptimistic(m)) return true;
    const seq = numericSeq(m);
    return !allSeq || (seq !== null && seq > hi);
  });
  return late.length === 0 ? fresh : { ...fresh, messages: [...fresh.messages, ...late] };
}
