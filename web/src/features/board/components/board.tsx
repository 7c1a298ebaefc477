// The board: one column per stage, cards, drag and drop, quick add, and the task dialog's host.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo, useRef, useState, type DragEvent } from 'react';
import { useSearchParams } from 'react-router';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { cleanAgentText } from '../../../shared/markdown/clean-agent-text';
import { Avatar } from '../../../shared/ui/avatar';
import { createCard, patchTask } from '../api/task-api';
import { tasksKey, useBoardStages, useTasks } from '../api/task-queries';
import { addTask } from '../live/task-patches';
import { boardColumns, boardStages, dropPosition, formatDueShort, isFresh, isOverdue, readLastSeen, type Column } from '../model/board-model';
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

function CardFace({ task, viewer, fresh, now }: { task: Task; viewer: BoardViewer; fresh: boolean; now: number }) {
  const tx = useTx();
  const lang = useLanguage();
  const blocked = task.blockedBy?.length ?? 0;
  const overdue = isOverdue(task.dueAt, task.status, now);
  return (
    <>
      <div className="board-card-title">
        {cleanAgentText(task.title)}
        {fresh ? <span className="board-fresh" role="img" title={tx('Updated since your last visit')} aria-label={tx('New')} /> : null}
      </div>
      <div className="board-card-chips">
        {blocked > 0 ? (
          <span className="board-chip blocked" title={tx('Blocked by {count} unfinished task(s)', { count: blocked })}>
            {tx('Blocked')}
          </span>
        ) : null}
        <VerificationBadge verification={task.verification} spectator={viewer.spectator} />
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

/** The page's local storage, or null where it is missing or refused. */
function localStorageOrNull(): Storage | null {
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

/** A drag that came from a card of this board (not text or files from elsewhere). */
function isCardDrag(e: DragEvent, dragged: string | null): dragged is string {
  return dragged !== null && e.dataTransfer.types.includes('text/plain') && !e.dataTransfer.types.includes('Files');
}

export function Board() {
  const tx = useTx();
  const client = useQueryClient();
  const viewer = useBoardViewer();
  const tasks = useTasks().data?.tasks;
  const stagesAnswer = useBoardStages();
  const [params, setParams] = useSearchParams();
  const [lastSeen] = useState(() => readLastSeen(localStorageOrNull(), viewer.workspaceId));
  const [showOlder, setShowOlder] = useState(false);
  const [adding, setAdding] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const dragged = useRef<string | null>(null);
  const now = useMinuteClock();
  const stages = useMemo(() => boardStages(stagesAnswer.isError ? [] : stagesAnswer.data), [stagesAnswer.data, stagesAnswer.isError]);
  const columns = useMemo(() => boardColumns(tasks ?? [], stages, now, showOlder), [tasks, stages, now, showOlder]);
  const openId = params.get('task');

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
                {showOlder ? tx('hide older') : `+${column.older} ${tx('older')}`}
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
            {column.cards.map((task, index) => (
              <li
                key={task.id}
                className="board-card"
                onDragOver={(e) => {
                  if (!isCardDrag(e, dragged.current)) return;
                  e.preventDefault();
                }}
                onDrop={(e) => drop(e, column, index)}
              >
                <button
                  type="button"
                  className="board-card-open"
                  draggable={!viewer.spectator}
                  onDragStart={(e) => {
                    e.dataTransfer.setData('text/plain', task.id);
                    e.dataTransfer.effectAllowed = 'move';
                    dragged.current = task.id;
                  }}
                  onDragEnd={() => {
                    dragged.current = null;
                    setOver(null);
                  }}
                  onClick={() => openTask(task.id)}
                >
                  <CardFace task={task} viewer={viewer} fresh={isFresh(task, lastSeen)} now={now} />
                </button>
              </li>
            ))}
          </ul>
          {!viewer.spectator ? (
            <button type="button" className="tb-btn board-col-foot" onClick={() => setAdding(column.stage.id)}>
              {tx('add task')}
            </button>
          ) : null}
        </section>
      ))}
      {openId ? <TaskModal taskId={openId} onClose={closeTask} /> : null}
    </div>
  );
}
