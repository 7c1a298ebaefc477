import { useQuery } from '@tanstack/react-query';
import type { Virtualizer } from '@tanstack/react-virtual';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { toggleReaction } from './api/message-actions';
import { isOptimistic, pagesOfList } from '../conversations';
import { useMarkUnreadFrom, usePinMessage } from '../conversations';
import { tasksKey } from '../board';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { useArrivalAnnouncement } from './arrival';
import { isOwnMessage, MessageItem } from './message-item';
import { olderArrivedAbove } from './list-growth';
import { moveRowFocus } from './row-focus';
import { keepsReaderInPlace } from './scroll-anchor';
import { LiveRegion } from '../../shared/ui/live-region';
import { useFirstPaintDone } from '../../shared/ui/first-paint';
import { freshMessagesTexts, readIdAfterOwnSend, RowBuilder, type MessageRow, type PendingOwnRead } from './rows';
import { useKeptRowContents } from './kept-row-contents';
import { dayLabel } from './time-labels';
import { estimateRowHeight } from './row-estimate';
import { rowPlace, useListVirtualizer, type RowAnchoring } from './list-virtualizer';
import { keepRowHeights, KEPT_ROWS, readRowHeights, rowHeightsView, type ListBox } from './row-heights';
import './messages.css';

export const ROW_ESTIMATE_PX = 60;
export const ROW_MIN_PX = 40;
export const OVERSCAN_ROWS = 12;
/**
 * Rows drawn beyond the window by the page's first screen: none, since the rows the window shows are all it
 * paints; the rows around them follow once it is painted, long before a reader's first scroll reaches them.
 */
export const FIRST_SCREEN_OVERSCAN_ROWS = 0;
/** How many rows at the foot are estimated from the rows before them (a burst of messages in one frame). */
const LIVE_ROWS = 8;
const AWAY_PX = 160;
const FOLLOW_PX = 100;
const LOAD_OLDER_PX = 240;
const SETTLE_FRAMES = 12;

// The list draws again with every batch of messages and every measured row; the region only with its text.
const ArrivalText = memo(LiveRegion);

/**
 * The region that reads each message from someone else once. The announcement keeps its state in this small
 * component: a new text is set while rendering, and React then renders again only this, not the whole list
 * (with its virtualiser and rows) a second time for every message that comes in.
 */
function ArrivalRegion({ messages, meMemberId, loaded }: { messages: readonly Message[]; meMemberId: string | null | undefined; loaded: boolean }) {
  return <ArrivalText text={useArrivalAnnouncement(messages, meMemberId, loaded)} />;
}

export interface ListJump {
  id: string;
  request: number;
}

export interface MessageListProps {
  messages: readonly Message[];
  meMemberId: string | null | undefined;
  onOpenThread?: (rootId: string) => void;
  inThread?: boolean;
  /** False while the list is still loading what it opens with (none of it is an arrival); true by default. */
  loaded?: boolean;
  canModerate?: boolean;
  spectator?: boolean;
  onLoadOlder?: () => unknown;
  hasOlder?: boolean;
  isLoadingOlder?: boolean;
  readUpToId?: string | null;
  onReadUpToChange?: (id: string | null) => void;
  jumpToMessage?: ListJump | null;
  highlightId?: string | null;
  blockedIds?: ReadonlySet<string>;
  onReport?: (message: Message, author: string) => void;
  renderAttachments?: (message: Message) => ReactNode;
  /** Under which name the rows' heights are kept for the next open of the same list (a conversation's id). */
  rowHeightsScope?: string;
}

interface Book {
  following: boolean;
  initialized: boolean;
  count: number;
  firstId: string | null;
  appliedJump: number | null;
}

interface CachedTasks {
  tasks?: { id?: unknown; title?: unknown }[];
}

/**
 * Task titles for the id chips, from the tasks list the board keeps in the
 * query cache; nothing is fetched from here.
 */
export function useTaskTitles(): ((taskId: string) => string | undefined) | undefined {
  const data = useQuery<CachedTasks>({
    queryKey: tasksKey,
    queryFn: () => Promise.reject(new Error('the board loads the tasks')),
    enabled: false,
  }).data;
  return useMemo(() => {
    const list = Array.isArray(data?.tasks) ? data.tasks : [];
    const titles = new Map<string, string>();
    for (const task of list) if (typeof task?.id === 'string' && typeof task.title === 'string') titles.set(task.id, task.title);
    return titles.size > 0 ? (id: string) => titles.get(id) : undefined;
  }, [data]);
}

/**
 * A row's height: from the resize observer when it reports one, else the
 * height the row had when last shown (a row scrolled back into view is not
 * laid out again just to be measured), else measured once.
 */
function measureRow(element: Element, entry: ResizeObserverEntry | undefined, instance: Virtualizer<HTMLDivElement, Element>): number {
  const box = entry?.borderBoxSize?.[0];
  if (box) return Math.round(box.blockSize);
  const index = instance.indexFromElement(element);
  const known = instance.itemSizeCache.get(instance.options.getItemKey(index));
  if (known !== undefined) return known;
  return Math.round(element.getBoundingClientRect().height);
}

/** The tallest the list can be before it is measured: the page's own height. */
function firstWindowHeight(): number {
  return typeof window !== 'undefined' && window.innerHeight > 0 ? window.innerHeight : 600;
}

/** One conversation's messages, or one thread, as a virtualised column. */
export function MessageList(props: MessageListProps) {
  const { messages, meMemberId, readUpToId, onReadUpToChange, jumpToMessage, onLoadOlder, hasOlder, isLoadingOlder } = props;
  const tx = useTx();
  const lang = useLanguage();
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const book = useRef<Book>({ following: true, initialized: false, count: 0, firstId: null, appliedJump: null });
  const [away, setAwayState] = useState(false);
  // Set only when it changes: an update to the list while a transition draws new rows would start that
  // transition over, and every scroll event and settled frame says where the reader is.
  const awayNow = useRef(false);
  const setAway = useCallback((next: boolean) => {
    if (awayNow.current === next) return;
    awayNow.current = next;
    setAwayState(next);
  }, []);
  const pendingOwnRead = useRef<(PendingOwnRead & { taken: boolean }) | null>(null);
  const pin = usePinMessage();
  const unreadFrom = useMarkUnreadFrom();
  const taskTitle = useTaskTitles();
  const firstScreenPainted = useFirstPaintDone();

  // Rows are kept per page: a live message rebuilds the rows of its page only. The day labels are made
  // again when the language or the local date changes ("Today" becomes "Yesterday").
  const builder = useRef<RowBuilder | null>(null);
  builder.current ??= new RowBuilder();
  const today = new Date().toDateString();
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `today` is what makes the labels new
  const labelDay = useMemo(() => (ms: number) => dayLabel(ms, Date.now(), lang), [lang, today]);
  const model = useMemo(() => builder.current!.build(pagesOfList(messages) ?? [messages], readUpToId, labelDay), [messages, readUpToId, labelDay]);
  const rows = model.rows;
  // The virtualiser places every row again whenever its key function is a new one: the key function (and
  // with it that walk over all rows) changes only with the rows, not with each scroll's render.
  const getItemKey = useCallback((i: number) => rows[i]?.id ?? i, [rows]);
  const heightsScope = props.rowHeightsScope;
  // The heights the rows had at the last open, placed as if measured, and the list's box then: see row-heights.
  const [kept] = useState(() => (heightsScope ? readRowHeights(heightsScope, rowHeightsView(lang)) : null));
  const [keptMeasurements] = useState(() =>
    [...(kept?.heights ?? [])].map(([key, size], index) => ({ key, size, index, start: 0, end: size, lane: 0 })),
  );
  // The reader's place is kept on a message row: a day's divider moves up with the older messages of its day.
  const anchoring = useMemo<RowAnchoring>(
    () => ({
      indexOf: (key) => model.rowIndex(String(key)),
      canAnchor: (key) => rows[model.rowIndex(String(key))]?.kind === 'message',
    }),
    [model, rows],
  );
  // The virtualiser, for the estimate of a row not measured yet (the heights of the rows measured before it).
  const instance = useRef<Virtualizer<HTMLDivElement, Element> | null>(null);
  const { virtualizer, items: drawn, containerRef, keptInPlace } = useListVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    // The rows at the foot, where messages come in, are estimated from the rows measured before them; the
    // rest keep the one estimate that the list's first scroll to its foot also counts with.
    estimateSize: (i) => {
      const sizes = instance.current?.itemSizeCache;
      return sizes && i >= rows.length - LIVE_ROWS ? estimateRowHeight(rows, i, (id) => sizes.get(id), ROW_ESTIMATE_PX) : ROW_ESTIMATE_PX;
    },
    overscan: firstScreenPainted ? OVERSCAN_ROWS : FIRST_SCREEN_OVERSCAN_ROWS,
    getItemKey,
    // Before the list is measured, its window is taken as it was at the last open of the same rows in the same
    // window, else as tall as the page's: the first render then draws every row the list can show, not a
    // shorter window's that the first scroll event would fill up.
    initialRect: kept?.list ?? { width: 800, height: firstWindowHeight() },
    // A list that opens on its newest messages draws the rows at its foot from the first render, not the
    // first screen of the oldest loaded ones that the scroll to the foot would replace a frame later.
    initialOffset: () => {
      if (jumpToMessage) return 0;
      const height = rows.reduce((sum, row) => sum + (kept?.heights.get(row.id) ?? ROW_ESTIMATE_PX), 0);
      return Math.max(0, height - (kept?.list.height ?? firstWindowHeight()));
    },
    initialMeasurementsCache: keptMeasurements,
    measureElement: measureRow,
  }, rows, anchoring);
  virtualizer.shouldAdjustScrollPositionOnItemSizeChange = keepsReaderInPlace;
  instance.current = virtualizer;

  // The measured heights of the rows at the foot are kept once the list has settled after its open, when the
  // page is left, and when the list goes (its box then is the one it last had in the page), under the window's
  // size and the language they were drawn in.
  const listBox = useRef<ListBox | null>(null);
  const keepHeights = useRef(() => {});
  keepHeights.current = () => {
    const el = scrollRef.current;
    if (el?.isConnected) listBox.current = { width: el.clientWidth, height: el.clientHeight };
    if (!heightsScope || !listBox.current) return;
    const measured: [string, number][] = [];
    for (let i = rows.length - 1; i >= 0 && measured.length < KEPT_ROWS; i--) {
      const size = virtualizer.itemSizeCache.get(rows[i]!.id);
      if (size !== undefined) measured.push([rows[i]!.id, size]);
    }
    keepRowHeights(heightsScope, rowHeightsView(lang), listBox.current, measured.reverse());
  };
  useEffect(() => {
    const keep = () => keepHeights.current();
    window.addEventListener('pagehide', keep);
    return () => {
      window.removeEventListener('pagehide', keep);
      keep();
    };
  }, []);

  const distanceFromBottom = () => {
    const el = scrollRef.current;
    return el ? el.scrollHeight - el.scrollTop - el.clientHeight : 0;
  };
  // Where the list last put itself at its foot. A reader's scroll that lands between that and the scroll
  // event it causes is seen by the next keeping at the foot instead: the list is then higher than it was
  // put and not at its foot (rows measured taller move the foot, not the top; shorter ones pull the top
  // down with the foot).
  const pinnedTop = useRef(0);
  const scrollToBottom = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    el.scrollTop = el.scrollHeight;
    pinnedTop.current = el.scrollTop;
  }, []);
  const keepAtFoot = useCallback(() => {
    const el = scrollRef.current;
    if (!el || !book.current.following) return;
    if (el.scrollTop < pinnedTop.current - 1 && el.scrollHeight - el.scrollTop - el.clientHeight >= FOLLOW_PX) {
      book.current.following = false;
      return;
    }
    scrollToBottom();
  }, [scrollToBottom]);

  // Layout is read (and the list kept at its foot) once a frame, however many commits the frame had:
  // reading the height after every commit makes the engine lay the page out again each time.
  const settleFrame = useRef<number | null>(null);
  const settleOnNextFrame = useCallback(() => {
    if (settleFrame.current !== null) return;
    settleFrame.current = requestAnimationFrame(() => {
      settleFrame.current = null;
      keepAtFoot();
      setAway(distanceFromBottom() > AWAY_PX);
    });
  }, [keepAtFoot, setAway]);
  useEffect(
    () => () => {
      if (settleFrame.current !== null) cancelAnimationFrame(settleFrame.current);
    },
    [],
  );

  // The list's own box changes height when what stands under it does (the composer taking an attachment
  // chip or an error line): its top stays where it was, so a list at its foot would leave the newest rows
  // under the new bottom edge. It is put back at its foot before that frame is painted.
  useEffect(() => {
    const el = scrollRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    let height = el.clientHeight;
    const observer = new ResizeObserver(() => {
      if (el.clientHeight === height) return;
      height = el.clientHeight;
      if (!book.current.initialized) return;
      keepAtFoot();
      setAway(distanceFromBottom() > AWAY_PX);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [keepAtFoot, setAway]);

  const totalSize = virtualizer.getTotalSize();
  useLayoutEffect(() => {
    const b = book.current;
    const count = messages.length;
    const firstId = messages[0]?.id ?? null;
    const jumpPending = !!jumpToMessage && jumpToMessage.request !== b.appliedJump;
    if (jumpToMessage && jumpPending) {
      const index = model.rowIndex(jumpToMessage.id);
      if (index >= 0) {
        b.appliedJump = jumpToMessage.request;
        b.following = false;
        b.initialized = true;
        b.count = count;
        b.firstId = firstId;
        virtualizer.scrollToIndex(index, { align: 'center' });
        return;
      }
    }
    if (!b.initialized) {
      if (count === 0 || jumpToMessage) return;
      b.initialized = true;
      b.count = count;
      b.firstId = firstId;
      scrollToBottom();
      let frames = 0;
      const settle = () => {
        if (frames === SETTLE_FRAMES) keepHeights.current();
        if (!book.current.following || frames++ >= SETTLE_FRAMES) return;
        keepAtFoot();
        requestAnimationFrame(settle);
      };
      requestAnimationFrame(settle);
      return;
    }
    if (jumpPending) return;
    if (count > b.count && olderArrivedAbove(b, firstId, model.messageIndex)) {
      // Older history arrived above: what the reader sees stays in place. The render that drew the older
      // rows kept the rows in view where they were (so it drew those, not the older ones that took their
      // indexes) and wrote the one scroll that matches; the virtualiser keeps them there while the rows above
      // are measured. Only when it found no row to keep is the message that was first brought to the top.
      b.following = false;
      if (!keptInPlace) {
        const kept = b.firstId === null ? -1 : model.rowIndex(b.firstId);
        virtualizer.scrollToIndex(kept >= 0 ? kept : count - b.count, { align: 'start' });
      }
    } else if (count > b.count) {
      const newest = messages[count - 1]!;
      const own = isOwnMessage(newest, meMemberId);
      if (b.following || own) {
        // Already at the foot, the scroll below keeps it there; from further up, the list is
        // brought down to the last row first.
        if (!b.following) virtualizer.scrollToIndex(rows.length - 1, { align: 'end' });
        b.following = true;
        setAway(false);
        if (own) {
          pendingOwnRead.current = isOptimistic(newest)
            ? { id: newest.id, bodyMd: newest.bodyMd, previousId: messages[count - 2]?.id ?? null, taken: false }
            : null;
          onReadUpToChange?.(newest.id);
        }
      }
    }
    // Kept at the foot in the same commit, before a resize of the new rows can scroll it away.
    if (b.following) scrollToBottom();
    b.count = count;
    b.firstId = firstId;
    settleOnNextFrame();
    // Runs when the messages, the rows or the measured height change.
  }, [messages, rows, model, totalSize, jumpToMessage, meMemberId, onReadUpToChange, scrollToBottom, keepAtFoot, settleOnNextFrame, setAway, virtualizer, keptInPlace]);

  // A read position on the optimistic copy of one's own send would vanish with
  // that copy, and with it the count of what others write afterwards: it
  // follows the copy to the server's message (or, after a failure, stays just
  // before where the copy was).
  useEffect(() => {
    const pending = pendingOwnRead.current;
    if (!pending) return;
    if (readUpToId !== pending.id) {
      // Not taken up yet, or since moved elsewhere (the jump to the newest).
      if (pending.taken) pendingOwnRead.current = null;
      return;
    }
    pending.taken = true;
    const next = readIdAfterOwnSend(messages, pending, (m) => isOwnMessage(m, meMemberId));
    if (next === undefined) return;
    pendingOwnRead.current = null;
    onReadUpToChange?.(next);
  }, [messages, readUpToId, meMemberId, onReadUpToChange]);

  const lastTop = useRef(0);
  const onScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    const distance = distanceFromBottom();
    // A list that follows stops when the reader scrolls up. On a busy conversation the rows of the next
    // batch can be in (up to a screen of them) before the scroll event of the last move to the foot is
    // dispatched: that event, not moving up, leaves the list following.
    const up = el.scrollTop < lastTop.current;
    lastTop.current = el.scrollTop;
    listBox.current = { width: el.clientWidth, height: el.clientHeight };
    book.current.following = distance < FOLLOW_PX || (book.current.following && !up && distance < el.clientHeight);
    setAway(distance > AWAY_PX);
    if (onLoadOlder && hasOlder && !isLoadingOlder && el.scrollTop < LOAD_OLDER_PX) void onLoadOlder();
  };

  const readIndex = readUpToId ? model.messageIndex(readUpToId) : -1;
  const fresh = readIndex < 0 ? 0 : model.messageCount - 1 - readIndex;
  const jumpLatest = () => {
    book.current.following = true;
    if (rows.length > 0) virtualizer.scrollToIndex(rows.length - 1, { align: 'end' });
    scrollToBottom();
    setAway(false);
    const last = messages[messages.length - 1];
    if (last) onReadUpToChange?.(last.id);
  };

  const spectator = !!props.spectator;
  // A mutation's `mutate` is stable while the mutation object itself is new each render; the callbacks follow `mutate`.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  const onTogglePin = useCallback((m: Message) => pin.mutate(m.id), [pin.mutate]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  const onMarkUnread = useCallback((id: string) => unreadFrom.mutate(id), [unreadFrom.mutate]);

  // A drawn row's content, made again only when something rows are drawn with changes (see useKeptRowContents).
  const drawContent = useCallback(
    (row: MessageRow) =>
      row.kind === 'date' ? (
        <div className="day-divider" role="separator" aria-label={row.label}>
          <span>{row.label}</span>
        </div>
      ) : row.kind === 'new' ? (
        <div className="new-divider" role="separator" aria-label={tx('New messages')}>
          <span>{tx('New messages')}</span>
        </div>
      ) : (
        <MessageItem
          msg={row.message}
          grouped={row.grouped}
          meMemberId={meMemberId}
          onReact={toggleReaction}
          onTogglePin={spectator ? undefined : onTogglePin}
          onMarkUnread={spectator || row.message.parentId ? undefined : onMarkUnread}
          onOpenThread={props.onOpenThread}
          onReport={props.onReport}
          renderAttachments={props.renderAttachments}
          inThread={props.inThread}
          canModerate={props.canModerate}
          spectator={spectator}
          highlighted={!!props.highlightId && props.highlightId === row.message.id}
          blocked={props.blockedIds?.has(row.message.memberId) ?? false}
          taskTitle={taskTitle}
        />
      ),
    [tx, meMemberId, spectator, onTogglePin, onMarkUnread, props.onOpenThread, props.onReport, props.renderAttachments, props.inThread, props.canModerate, props.highlightId, props.blockedIds, taskTitle],
  );
  const contents = useKeptRowContents(drawn, rows, drawContent);

  return (
    <div className="msg-list-wrap">
      {/* The log itself is not live: rows mount as they scroll into view and would be read again; the
          region below reads each message that comes in from someone else, once. */}
      <div
        ref={scrollRef}
        className="msg-list"
        role="log"
        aria-live="off"
        aria-label={tx('Messages')}
        tabIndex={0}
        onScroll={onScroll}
        onKeyDown={moveRowFocus}
      >
        {isLoadingOlder ? <div className="msg-loading-older">{tx('Loading earlier messages…')}</div> : null}
        <div ref={containerRef} style={{ height: totalSize, position: 'relative', width: '100%' }}>
          {drawn.map((item, i) => {
            return (
              <div
                key={item.key}
                data-index={item.index}
                ref={virtualizer.measureElement}
                style={{ position: 'absolute', top: 0, left: 0, width: '100%', minHeight: ROW_MIN_PX, transform: rowPlace(item.start) }}
              >
                {contents[i]}
              </div>
            );
          })}
        </div>
      </div>
      {fresh > 0 && away ? (
        <button
          type="button"
          className="jump-latest"
          aria-label={freshMessagesTexts(fresh, tx, lang).label}
          onClick={jumpLatest}
        >
          {freshMessagesTexts(fresh, tx, lang).text}
        </button>
      ) : null}
      <ArrivalRegion messages={messages} meMemberId={meMemberId} loaded={props.loaded ?? true} />
    </div>
  );
}
