// The board: one column per stage, cards, drag and drop, quick add, and the task dialog's host.
import { useQueryClient } from '@tanstack/react-query';
import { memo, useMemo, useRef, useState, type DragEvent } from 'react';
import { useSearchParams } from 'react-router';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { countedPhrase } from '../../../shared/i18n/plural';
import { cleanAgentText } from '../../../shared/markdown/clean-agent-text';
import { Avatar } from '../../../shared/ui/avatar';
import { pageStorage } from '../../../shared/ui/page-storage';
import { useDrawnInSteps } from '../../../shared/ui/use-drawn-in-steps';
import { boardSeenBeforeVisit } from '../model/board-seen';
import { createCard, patchTask } from '../api/task-api';
import { tasksKey, useBoardStages, useTasks } from '../api/task-queries';
import { addTask } from '../live/task-patches';
import { boardColumns, boardStages, dropPosition, formatDueShort, isFresh, isOverdue, type Column } from '../model/board-model';
import type { Task } from '../../../../../protocol/src/tasks';
import type { TasksData } from '../types';
import { useBoardViewer, type BoardViewer } from './use-board-viewer';
import { useMinuteClock } from './use-minute-clock';
import { TaskModal } from './task-modal';
import { VerificationBadge } from './verification-badge';
import './board.css';

function QuickAdd({ status, viewer, onClose }: { status: string; viewer: BoardViewer; onClose: () => void }) {
  const tx = useTx();
  const client = useQueryClient();
  const [title, setTitle] = useState('');
  const busy = useRef(false);
  const submit = async () => {
    const trimmed = title.trim();
    if (trimmed === '' || busy.current) return;
    busy.current = true;
    try {
      const task = await createCard(trimmed, status, viewer.memberId ? [viewer.memberId] : []);
      // The answer shows the card at once; its "task.new" event then finds it cached.
      if (task) client.setQueryData<TasksData>(tasksKey, (data) => addTask(data, task));
      setTitle('');
    } catch (err) {
      window.alert(tx('Create failed: {message}', { message: errorMessage(err) }));
    } finally {
      busy.current = false;
    }
  };
  return (
    <div className="board-quick-add">
      <input
        autoFocus
        aria-label={tx('Task title…')}
        placeholder={tx('Task title…')}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void submit();
          else if (e.key === 'Escape') onClose();
        }}
      />
      <button type="button" className="tw-btn tw-btn-primary" onClick={() => void submit()}>
        {tx('Add')}
      </button>
      <button type="button" className="tw-btn" onClick={onClose}>
        {tx('Cancel')}
      </button>
    </div>
  );
}

type Tx = ReturnType<typeof useTx>;
type Lang = ReturnType<typeof useLanguage>;

/**
 * A card's face. Its texts come from the board (one language subscription for the board rather than
 * one per card of thousands).
 */
function CardFace({ task, viewer, fresh, overdue, tx, lang }: { task: Task; viewer: BoardViewer; fresh: boolean; overdue: boolean; tx: Tx; lang: Lang }) {
  const blocked = task.blockedBy?.length ?? 0;
  return (
    <>
      <div className="board-card-title">
        {cleanAgentText(task.title)}
        {fresh ? <span className="board-fresh" role="img" title={tx('Updated since your last visit')} aria-label={tx('New')} /> : null}
      </div>
      <div className="board-card-chips">
        {blocked > 0 ? (
          <span className="board-chip blocked" title={tx(countedPhrase(lang, blocked, { one: 'Blocked by {count} unfinished task', other: 'Blocked by {count} unfinished tasks' }), { count: blocked })}>
            {tx('Blocked')}
          </span>
        ) : null}
        {task.verification ? <VerificationBadge verification={task.verification} spectator={viewer.spectator} /> : null}
        {(task.labels ?? []).map((label) => (
          <span key={label} className="board-chip">
            {label}
          </span>
        ))}
      </div>
      {task.progress > 0 ? (
        <div className="board-progress" aria-hidden="true">
          <span style={{ width: `${Math.min(100, task.progress)}%` }} />
        </div>
      ) : null}
      <div className="board-card-foot">
        <span className="board-avatars">
          {(task.assignees ?? []).map((id) => {
            const entry = viewer.directory.get(id);
            return entry ? (
              <Avatar key={id} size="sm" name={entry.name || entry.handle} agent={entry.kind === 'agent'} />
            ) : (
              <span key={id} className="av sm slate">
                ?
              </span>
            );
          })}
        </span>
        {task.dueAt ? (
          <span className={overdue ? 'board-due overdue' : 'board-due'} title={overdue ? tx('Overdue') : undefined}>
            {formatDueShort(task.dueAt, lang)}
          </span>
        ) : null}
        {task.subtaskCount > 0 ? <span className="board-count" title={tx('Subtasks')}>☰ {task.subtaskCount}</span> : null}
        {task.commentCount > 0 ? <span className="board-count" title={tx('Comments')}>💬 {task.commentCount}</span> : null}
        {task.linkCount > 0 ? <span className="board-count" title={tx('Links')}>🔗 {task.linkCount}</span> : null}
      </div>
    </>
  );
}

/** What a card does with its events; one object for the board's life, so that cards need not draw again. */
interface CardActions {
  open: (id: string) => void;
  dragStart: (e: DragEvent, id: string) => void;
  dragEnd: () => void;
  dragOver: (e: DragEvent) => void;
  /** A drop onto the card `beforeId` of the column: the dragged card goes before it. */
  drop: (e: DragEvent, stageId: string, beforeId: string) => void;
}

/**
 * One card of a column. A change to one task (a move, a live update) draws that card and the board's
 * frame again, not the other cards of a board of thousands. It is handed whether it is overdue, not the
 * board's clock: the minute's tick draws again only the cards whose due day has just passed.
 */
const BoardCard = memo(function BoardCard(props: {
  task: Task;
  stageId: string;
  viewer: BoardViewer;
  fresh: boolean;
  overdue: boolean;
  tx: Tx;
  lang: Lang;
  actions: CardActions;
}) {
  // No index among the props: a card leaving the top of a column would make every card below it draw again.
  const { task, stageId, viewer, fresh, overdue, tx, lang, actions } = props;
  return (
    <li className="board-card" onDragOver={actions.dragOver} onDrop={(e) => actions.drop(e, stageId, task.id)}>
      <button
        type="button"
        className="board-card-open"
        data-task-id={task.id}
        draggable={!viewer.spectator}
        onDragStart={(e) => actions.dragStart(e, task.id)}
        onDragEnd={actions.dragEnd}
        onClick={() => actions.open(task.id)}
      >
        <CardFace task={task} viewer={viewer} fresh={fresh} overdue={overdue} tx={tx} lang={lang} />
      </button>
    </li>
  );
});

/** A drag that came from a card of this board (not text or files from elsewhere). */
function isCardDrag(e: DragEvent, dragged: string | null): dragged is string {
  return dragged !== null && e.dataTransfer.types.includes('text/plain') && !e.dataTransfer.types.includes('Files');
}

/** Cards per column drawn at once: more than a tall window shows. */
const CARDS_FIRST = 16;
/** Cards per column added after each painted frame until the whole column is drawn. */
const CARDS_PER_STEP = 40;

export function Board() {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const viewer = useBoardViewer();
  const tasksQuery = useTasks();
  const tasks = tasksQuery.data?.tasks;
  const stagesAnswer = useBoardStages();
  const [params, setParams] = useSearchParams();
  // The last-seen time is read once per workspace, as the visit found it (the sidebar moves it on meanwhile).
  const [seen, setSeen] = useState(() => ({ workspaceId: viewer.workspaceId, at: boardSeenBeforeVisit(pageStorage(), viewer.workspaceId) }));
  if (seen.workspaceId !== viewer.workspaceId) setSeen({ workspaceId: viewer.workspaceId, at: boardSeenBeforeVisit(pageStorage(), viewer.workspaceId) });
  const lastSeen = seen.at;
  const [showOlder, setShowOlder] = useState(false);
  const [adding, setAdding] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const dragged = useRef<string | null>(null);
  const now = useMinuteClock();
  const stages = useMemo(() => boardStages(stagesAnswer.isError ? [] : stagesAnswer.data), [stagesAnswer.data, stagesAnswer.isError]);
  const columns = useMemo(() => boardColumns(tasks ?? [], stages, now, showOlder), [tasks, stages, now, showOlder]);
  const openId = params.get('task');
  // A column's cards are drawn a step at a time, the first step filling a tall window; the column's count,
  // order and drop places stay those of all its cards.
  const longest = Math.max(0, ...columns.map((c) => c.cards.length));
  const drawn = useDrawnInSteps(longest, CARDS_FIRST, CARDS_PER_STEP, tasks !== undefined && !tasksQuery.isFetching);

  const openTask = (id: string) => {
    const next = new URLSearchParams(params);
    next.set('task', id);
    setParams(next);
  };
  const closeTask = () => {
    const next = new URLSearchParams(params);
    next.delete('task');
    setParams(next, { replace: true });
  };

  const move = async (id: string, status: string, position: number) => {
    client.setQueryData<TasksData>(tasksKey, (data) =>
      data ? { tasks: data.tasks.map((t) => (t.id === id ? { ...t, status, position } : t)) } : data,
    );
    try {
      await patchTask(id, { status, position });
    } catch (err) {
      window.alert(tx('Move failed: {message}', { message: errorMessage(err) }));
      void client.invalidateQueries({ queryKey: tasksKey });
    }
  };

  const drop = (e: DragEvent, column: Column, index: number) => {
    const id = dragged.current;
    if (!isCardDrag(e, id)) return;
    e.preventDefault();
    e.stopPropagation();
    setOver(null);
    dragged.current = null;
    const position = dropPosition(column.cards, index, id);
    if (position === null) return;
    void move(id, column.stage.id, position);
  };

  // The cards' handlers read the board's latest state through this ref; the object they hold stays the same.
  const latest = useRef({ openTask, drop, columns });
  latest.current = { openTask, drop, columns };
  const [cardActions] = useState<CardActions>(() => ({
    open: (id) => latest.current.openTask(id),
    dragStart: (e, id) => {
      e.dataTransfer.setData('text/plain', id);
      e.dataTransfer.effectAllowed = 'move';
      dragged.current = id;
    },
    dragEnd: () => {
      dragged.current = null;
      setOver(null);
    },
    dragOver: (e) => {
      if (!isCardDrag(e, dragged.current)) return;
      e.preventDefault();
    },
    drop: (e, stageId, beforeId) => {
      const column = latest.current.columns.find((c) => c.stage.id === stageId);
      const index = column ? column.cards.findIndex((t) => t.id === beforeId) : -1;
      if (column && index >= 0) latest.current.drop(e, column, index);
    },
  }));

  return (
    <div className="board">
      {columns.map((column) => (
        <section
          key={column.stage.id}
          className={over === column.stage.id ? 'board-col over' : 'board-col'}
          aria-label={tx(column.stage.title)}
          onDragOver={(e) => {
            if (!isCardDrag(e, dragged.current)) return;
            e.preventDefault();
            e.dataTransfer.dropEffect = 'move';
            if (over !== column.stage.id) setOver(column.stage.id);
          }}
          onDragLeave={(e) => {
            if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOver((o) => (o === column.stage.id ? null : o));
          }}
          onDrop={(e) => drop(e, column, column.cards.length)}
        >
          <header className="board-col-head">
            <span className="board-glyph" aria-hidden="true">
              {column.stage.glyph}
            </span>
            <h2>{tx(column.stage.title)}</h2>
            <span className="board-col-count">{column.total}</span>
            {column.older > 0 ? (
              <button type="button" className="tb-btn board-older" aria-pressed={showOlder} onClick={() => setShowOlder((v) => !v)}>
                {showOlder
                  ? tx('Hide older')
                  : // English words its one and other forms alike; the one form carries its category, so that the
                    // languages that word them apart each have a sentence of their own.
                    tx(countedPhrase(lang, column.older, { one: 'one\u0004+{count} older', other: '+{count} older' }), { count: column.older })}
              </button>
            ) : null}
            {!viewer.spectator ? (
              <button type="button" className="tb-btn" title={tx('Add task')} aria-label={tx('Add task')} onClick={() => setAdding(column.stage.id)}>
                +
              </button>
            ) : null}
          </header>
          {adding === column.stage.id && !viewer.spectator ? <QuickAdd status={column.stage.id} viewer={viewer} onClose={() => setAdding(null)} /> : null}
          <ul className="board-cards">
            {(drawn < column.cards.length ? column.cards.slice(0, drawn) : column.cards).map((task) => (
              <BoardCard
                key={task.id}
                task={task}
                stageId={column.stage.id}
                viewer={viewer}
                fresh={isFresh(task, lastSeen)}
                overdue={isOverdue(task.dueAt, task.status, now)}
                tx={tx}
                lang={lang}
                actions={cardActions}
              />
            ))}
          </ul>
          {!viewer.spectator ? (
            <button type="button" className="tb-btn board-col-foot" onClick={() => setAdding(column.stage.id)}>
              {tx('Add task')}
            </button>
          ) : null}
        </section>
      ))}
      {openId ? <TaskModal taskId={openId} onClose={closeTask} /> : null}
    </div>
  );
}
