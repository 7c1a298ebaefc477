// The task detail dialog, open while the board's address names a task.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { formatDateTime, TIME_SHORT } from '../../../shared/format/intl-format';
import { Modal } from '../../../shared/ui/modal';
import { OverflowMenu } from '../../../shared/ui/overflow-menu';
import {
  addLink,
  assignMember,
  createSubtask,
  deleteTask,
  patchTask,
  putLabels,
  removeLink,
  unassignMember,
  type TaskEdit,
} from '../api/task-api';
import { isTaskGone, taskKey, tasksKey, useTask } from '../api/task-queries';
import { dueAtFromInput, dueDay, formatDueLong, TASK_STATUSES } from '../model/board-model';
import { activityText, deleteTaskQuestion, verificationText, withLabel } from '../model/task-texts';
import type { Task, TaskDetail } from '../../../../../protocol/src/tasks';
import { CommentsSection } from './comments-section';
import { DeliverablesSection } from './deliverables-section';
import { useBoardViewer, type BoardViewer } from './use-board-viewer';
import { useEditedField } from './use-edited-field';
import { useQueuedValue } from './use-queued-value';
import { VerificationBadge } from './verification-badge';

function useTaskChanges(taskId: string) {
  const client = useQueryClient();
  const refresh = () => {
    void client.invalidateQueries({ queryKey: taskKey(taskId) });
    void client.invalidateQueries({ queryKey: tasksKey });
  };
  // A change refused because the task is gone (deleted by someone else) reads the task again, which then
  // shows the dialog's "gone" state instead of failing edit after edit.
  const failed = (err: unknown) => {
    if (isTaskGone(err)) void client.invalidateQueries({ queryKey: taskKey(taskId) });
  };
  return {
    refresh,
    /** An edit whose failure the caller handles. */
    edit: async (id: string, change: TaskEdit) => {
      try {
        await patchTask(id, change);
      } catch (err) {
        failed(err);
        throw err;
      }
      refresh();
    },
    /** A change the user is not told about when it fails (the next refetch shows the server's state). */
    quiet: (run: () => Promise<unknown>, refreshList = true) => {
      run().then(() => (refreshList ? refresh() : void client.invalidateQueries({ queryKey: taskKey(taskId) })), failed);
    },
  };
}

function SaveError({ error, onRetry }: { error: string | null; onRetry: () => void }) {
  const tx = useTx();
  if (!error) return null;
  return (
    <p role="alert" className="tw-error-text board-save-error">
      {tx('Not saved: {message}', { message: error })}{' '}
      <button type="button" className="tw-link-btn" onClick={onRetry}>
        {tx('Retry')}
      </button>
    </p>
  );
}

/** What the dialog settles before it closes: each typed field that may still be unsent. */
type UnsavedFields = Set<() => Promise<boolean>>;

function TitleAndDescription({ task, viewer, unsaved }: { task: Task; viewer: BoardViewer; unsaved: UnsavedFields }) {
  const tx = useTx();
  const changes = useTaskChanges(task.id);
  const title = useEditedField(
    task.id,
    task.title,
    (text) => changes.edit(task.id, { title: text.trim() }),
    (text, stored) => text.trim() !== '' && text.trim() !== stored,
  );
  const body = useEditedField(
    task.id,
    task.bodyMd ?? '',
    (text) => changes.edit(task.id, { bodyMd: text }),
    (text, stored) => text !== stored,
  );
  const { settle: settleTitle } = title;
  const { settle: settleBody } = body;
  useEffect(() => {
    unsaved.add(settleTitle);
    unsaved.add(settleBody);
    return () => {
      unsaved.delete(settleTitle);
      unsaved.delete(settleBody);
    };
  }, [unsaved, settleTitle, settleBody]);
  if (viewer.spectator) {
    return (
      <>
        <h2 className="board-modal-title">{task.title}</h2>
        {task.bodyMd ? <p className="board-description">{task.bodyMd}</p> : null}
      </>
    );
  }
  return (
    <>
      <input
        className="board-modal-title"
        aria-label={tx('Title')}
        value={title.value}
        onChange={(e) => title.setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') e.currentTarget.blur();
        }}
        onBlur={title.commit}
      />
      <SaveError error={title.error} onRetry={title.commit} />
      <textarea
        className="board-description"
        aria-label={tx('Description')}
        placeholder={tx('Add a description…')}
        rows={4}
        value={body.value}
        onChange={(e) => body.setValue(e.target.value)}
        onBlur={body.commit}
      />
      <SaveError error={body.error} onRetry={body.commit} />
    </>
  );
}

function SubtasksSection({ detail, viewer }: { detail: TaskDetail; viewer: BoardViewer }) {
  const tx = useTx();
  const changes = useTaskChanges(detail.task.id);
  const [title, setTitle] = useState('');
  const busy = useRef(false);
  const subtasks = detail.subtasks ?? [];
  const done = subtasks.filter((s) => s.status === 'done').length;
  const create = async () => {
    const trimmed = title.trim();
    if (trimmed === '' || busy.current) return;
    busy.current = true;
    try {
      await createSubtask(detail.task.id, trimmed);
      setTitle('');
      changes.refresh();
    } catch (err) {
      window.alert(tx('Subtask failed: {message}', { message: errorMessage(err) }));
    } finally {
      busy.current = false;
    }
  };
  return (
    <section className="board-section" aria-label={tx('Subtasks')}>
      <h3>
        {tx('Subtasks')} {subtasks.length > 0 ? <span className="tw-muted">{`${done}/${subtasks.length}`}</span> : null}
      </h3>
      <ul className="board-subtasks">
        {subtasks.map((s) => (
          <li key={s.id}>
            <label>
              <input
                type="checkbox"
                checked={s.status === 'done'}
                disabled={viewer.spectator}
                onChange={() => changes.quiet(() => patchTask(s.id, { status: s.status === 'done' ? 'backlog' : 'done' }))}
              />{' '}
              {s.title}
            </label>
          </li>
        ))}
      </ul>
      {!viewer.spectator ? (
        <input
          aria-label={tx('+ subtask')}
          placeholder={tx('+ subtask')}
          value={title}
          onChange={(e) => setTitle(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void create();
          }}
        />
      ) : null}
    </section>
  );
}

function ActivitySection({ detail, viewer }: { detail: TaskDetail; viewer: BoardViewer }) {
  const tx = useTx();
  const lang = useLanguage();
  const entries = (detail.activity ?? []).slice(0, 8);
  if (entries.length === 0) return null;
  return (
    <section className="board-section" aria-label={tx('Activity')}>
      <h3>{tx('Activity')}</h3>
      <ul className="board-activity">
        {entries.map((a) => {
          const actor = a.actorMemberId ? viewer.directory.get(a.actorMemberId) : undefined;
          const handle = actor?.handle || (a.actorMemberId ?? '').slice(0, 6);
          const activity = activityText(a.kind, a.payload, handle);
          return (
            <li key={a.id}>
              <time className="tw-muted">{formatDateTime(lang, a.ts, TIME_SHORT)}</time> ·{' '}
              {tx(activity.phrase, activity.values)}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function AssigneesField({ task, viewer }: { task: Task; viewer: BoardViewer }) {
  const tx = useTx();
  const changes = useTaskChanges(task.id);
  const [picking, setPicking] = useState(false);
  const [filter, setFilter] = useState('');
  const needle = filter.trim().toLowerCase();
  const candidates = viewer.members
    .filter((m) => !task.assignees.includes(m.memberId))
    .filter((m) => needle === '' || m.name.toLowerCase().includes(needle) || m.handle.toLowerCase().includes(needle))
    .slice(0, 20);
  return (
    <div className="board-field" role="group" aria-label={tx('Assignees')}>
      <span className="board-field-label">{tx('Assignees')}</span>
      <ul className="board-chips">
        {task.assignees.map((id) => (
          <li key={id} className="board-chip">
            {viewer.directory.get(id)?.handle ?? id.slice(0, 8)}
            {!viewer.spectator ? (
              <button
                type="button"
                className="tb-btn"
                aria-label={`${tx('Unassign')} ${viewer.directory.get(id)?.handle ?? id.slice(0, 8)}`}
                title={tx('Unassign')}
                onClick={() => changes.quiet(() => unassignMember(task.id, id))}
              >
                ×
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {!viewer.spectator ? (
        <button type="button" className="tb-btn" aria-expanded={picking} onClick={() => setPicking((v) => !v)}>
          {tx('Add')}
        </button>
      ) : null}
      {picking ? (
        <div className="board-picker">
          <input autoFocus aria-label={tx('Filter…')} placeholder={tx('Filter…')} value={filter} onChange={(e) => setFilter(e.target.value)} />
          {candidates.length === 0 ? (
            <p className="tw-muted">{tx('No matches')}</p>
          ) : (
            <ul>
              {candidates.map((m) => (
                <li key={m.memberId}>
                  <button
                    type="button"
                    className="tb-btn"
                    onClick={() => {
                      setPicking(false);
                      setFilter('');
                      changes.quiet(() => assignMember(task.id, m.memberId));
                    }}
                  >
                    {m.name} <span className="tw-muted" dir="ltr">@{m.handle}</span>
                    {m.kind === 'agent' ? <span className="tw-muted"> · {tx('agent')}</span> : null}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}

function LabelsField({ task, viewer }: { task: Task; viewer: BoardViewer }) {
  const tx = useTx();
  const changes = useTaskChanges(task.id);
  const [label, setLabel] = useState('');
  const labels = task.labels ?? [];
  return (
    <div className="board-field" role="group" aria-label={tx('Labels')}>
      <span className="board-field-label">{tx('Labels')}</span>
      <ul className="board-chips">
        {labels.map((l) => (
          <li key={l} className="board-chip">
            {l}
            {!viewer.spectator ? (
              <button
                type="button"
                className="tb-btn"
                aria-label={`${tx('Remove label')} ${l}`}
                onClick={() => changes.quiet(() => putLabels(task.id, labels.filter((x) => x !== l)))}
              >
                ×
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {!viewer.spectator ? (
        <input
          aria-label={tx('+ label')}
          placeholder={tx('+ label')}
          value={label}
          onChange={(e) => setLabel(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            const next = withLabel(labels, label);
            setLabel('');
            if (next) changes.quiet(() => putLabels(task.id, next));
          }}
        />
      ) : null}
    </div>
  );
}

function LinksField({ detail, viewer }: { detail: TaskDetail; viewer: BoardViewer }) {
  const tx = useTx();
  const client = useQueryClient();
  const [other, setOther] = useState('');
  const busy = useRef(false);
  const id = detail.task.id;
  const links = detail.links ?? [];
  const refresh = () => void client.invalidateQueries({ queryKey: taskKey(id) });
  const link = async () => {
    const target = other.trim();
    if (target === '' || busy.current) return;
    busy.current = true;
    try {
      await addLink(id, target);
      setOther('');
      refresh();
    } catch (err) {
      window.alert(tx('Link failed: {message}', { message: errorMessage(err) }));
    } finally {
      busy.current = false;
    }
  };
  return (
    <div className="board-field" role="group" aria-label={tx('Linked tasks')}>
      <span className="board-field-label">{tx('Linked tasks')}</span>
      {links.length === 0 ? <p className="tw-muted">{tx('No links yet.')}</p> : null}
      <ul className="board-links">
        {links.map((l) => (
          <li key={l.id}>
            <span className="tw-muted">{l.kind}</span> {l.linked?.title ?? l.linkedTaskId}
            {!viewer.spectator ? (
              <button
                type="button"
                className="tb-btn"
                aria-label={`${tx('Remove link')} ${l.linked?.title ?? l.linkedTaskId}`}
                onClick={() => removeLink(id, l.id).then(refresh, () => undefined)}
              >
                ×
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {!viewer.spectator ? (
        <div className="board-row">
          <input aria-label={tx('task_id to link')} placeholder={tx('task_id to link')} value={other} onChange={(e) => setOther(e.target.value)} />
          <button type="button" className="tw-btn" onClick={() => void link()}>
            {tx('Link')}
          </button>
        </div>
      ) : null}
    </div>
  );
}

function ProgressRange({ task, spectator }: { task: Task; spectator: boolean }) {
  const tx = useTx();
  const changes = useTaskChanges(task.id);
  const [progress, setProgress] = useQueuedValue(task.progress, (value) => patchTask(task.id, { progress: value }), changes.refresh);
  return (
    <>
      {spectator ? null : (
        <input
          type="range"
          min={0}
          max={100}
          step={5}
          aria-label={tx('Progress')}
          value={progress}
          onChange={(e) => setProgress(Number(e.target.value))}
        />
      )}
      <span>{`${progress}%`}</span>
    </>
  );
}

function SideFields({ detail, viewer, onDeleted }: { detail: TaskDetail; viewer: BoardViewer; onDeleted: () => void }) {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const task = detail.task;
  const changes = useTaskChanges(task.id);
  const status = TASK_STATUSES.find((s) => s.id === task.status)?.title ?? task.status;
  const verification = verificationText(task.verification, viewer.spectator, lang);
  const remove = () => {
    const question = deleteTaskQuestion(task.title);
    if (!window.confirm(tx(question.phrase, question.values))) return;
    deleteTask(task.id).then(
      () => {
        void client.invalidateQueries({ queryKey: tasksKey });
        onDeleted();
      },
      () => undefined,
    );
  };
  return (
    <aside className="board-modal-side">
      <div className="board-field">
        <span className="board-field-label">{tx('Status')}</span>
        {viewer.spectator ? (
          <span>{tx(status)}</span>
        ) : (
          <OverflowMenu
            title={tx('Status: {status}', { status: tx(status) })}
            className="tw-btn"
            align="start"
            items={TASK_STATUSES.map((s) => ({ label: tx(s.title), onSelect: () => changes.quiet(() => patchTask(task.id, { status: s.id })) }))}
          >
            {tx(status)}
          </OverflowMenu>
        )}
      </div>
      {verification ? (
        <div className="board-field">
          <span className="board-field-label">{tx('Verification')}</span>
          <VerificationBadge verification={task.verification} spectator={viewer.spectator} />
          {!viewer.spectator && task.verification?.rationale ? <p className="tw-muted">{task.verification.rationale}</p> : null}
        </div>
      ) : null}
      <AssigneesField task={task} viewer={viewer} />
      <LabelsField task={task} viewer={viewer} />
      <div className="board-field">
        <span className="board-field-label">{tx('Due date')}</span>
        {viewer.spectator ? (
          <span>{formatDueLong(task.dueAt, lang)}</span>
        ) : (
          <input
            type="date"
            aria-label={tx('Due date')}
            value={dueDay(task.dueAt) ?? ''}
            onChange={(e) => changes.quiet(() => patchTask(task.id, { dueAt: dueAtFromInput(e.target.value) }))}
          />
        )}
      </div>
      <div className="board-field">
        <span className="board-field-label">{tx('Progress')}</span>
        <ProgressRange key={task.id} task={task} spectator={viewer.spectator} />
      </div>
      <LinksField detail={detail} viewer={viewer} />
      <p className="tw-muted">
        {tx('Created')} {formatDateTime(lang, task.createdAt, { dateStyle: 'medium' })}
      </p>
      {!viewer.spectator ? (
        <button type="button" className="tw-btn board-danger" title={tx('Delete task')} onClick={remove}>
          {tx('Delete task')}
        </button>
      ) : null}
    </aside>
  );
}

export function TaskModal({ taskId, onClose }: { taskId: string; onClose: () => void }) {
  const tx = useTx();
  const viewer = useBoardViewer();
  const query = useTask(taskId);
  // A task that does not exist (an old link) or was deleted while open: a background read that fails
  // for any other reason keeps what was shown.
  const gone = isTaskGone(query.error);
  const detail = gone ? undefined : query.data;
  const [maximized, setMaximized] = useState(false);
  const [unsaved] = useState<UnsavedFields>(() => new Set());
  const closing = useRef(false);
  // However the dialog is closed (Escape, Close, a click outside), what was typed is sent first; a field
  // whose text could not be saved keeps the dialog open to say so.
  const requestClose = async () => {
    if (closing.current) return;
    closing.current = true;
    try {
      const settled = await Promise.all([...unsaved].map((settle) => settle()));
      if (settled.every(Boolean)) onClose();
    } finally {
      closing.current = false;
    }
  };
  const close = () => void requestClose();
  const closeButton = (
    <button type="button" className="tw-btn" onClick={close}>
      {tx('Close')}
    </button>
  );
  return (
    <Modal
      onClose={close}
      returnFocus={() => document.querySelector<HTMLElement>(`[data-task-id="${CSS.escape(taskId)}"]`)}
      label={detail?.task.title ?? tx('Task')} className={maximized ? 'board-modal maximized' : 'board-modal'}>
      {gone ? (
        <div className="board-modal-head">
          <span role="alert">{tx('This task no longer exists. It may have been deleted.')}</span>
          {closeButton}
        </div>
      ) : !detail ? (
        <div className="board-modal-head">
          <span role="status">{tx('loading…')}</span>
          {closeButton}
        </div>
      ) : (
        <>
          <div className="board-modal-head">
            <code className="tw-muted">{detail.task.id}</code>
            <button type="button" className="tw-btn" aria-pressed={maximized} onClick={() => setMaximized((v) => !v)}>
              {maximized ? tx('Restore size') : tx('Maximize')}
            </button>
            {closeButton}
          </div>
          <div className="board-modal-body">
            <div className="board-modal-main">
              <TitleAndDescription task={detail.task} viewer={viewer} unsaved={unsaved} />
              <DeliverablesSection taskId={detail.task.id} viewer={viewer} />
              <SubtasksSection detail={detail} viewer={viewer} />
              <CommentsSection taskId={detail.task.id} comments={detail.comments ?? []} viewer={viewer} />
              <ActivitySection detail={detail} viewer={viewer} />
            </div>
            <SideFields detail={detail} viewer={viewer} onDeleted={onClose} />
          </div>
        </>
      )}
    </Modal>
  );
}
