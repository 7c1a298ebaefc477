// The dialog's comments: the list and the composer with its @mention picker.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { errorMessage } from '../../../shared/api/error-message';
import { useLanguage, useTx } from '../../../shared/i18n/hooks';
import { DATE_TIME, formatDateTime, TIME_SHORT } from '../../../shared/format/intl-format';
import { mentionedMemberIds, normalizeMention } from '../../../shared/markdown/mentions';
import { renderMessageHtml } from '../../../shared/markdown/render-message-html';
import { Avatar } from '../../../shared/ui/avatar';
import { Attachments } from '../../files';
import { deleteComment, postComment } from '../api/task-api';
import { taskKey } from '../api/task-queries';
import { addComment } from '../live/task-patches';
import { activeMentionQuery, insertMention } from '../../../shared/markdown/mention-query';
import { mentionPicks, type MentionPick } from '../model/comment-mentions';
import type { TaskComment, TaskDetail } from '../../../../../protocol/src/tasks';
import type { BoardViewer } from './use-board-viewer';


function CommentBody({ text, viewer }: { text: string; viewer: BoardViewer }) {
  const html = useMemo(() => {
    const agents = new Set(viewer.members.filter((m) => m.kind === 'agent').map((m) => normalizeMention(m.handle)));
    return renderMessageHtml(text, (h) => agents.has(normalizeMention(h)));
  }, [text, viewer.members]);
  return <div className="md board-comment-body" dangerouslySetInnerHTML={{ __html: html }} />;
}

function CommentComposer({ taskId, viewer, onClose }: { taskId: string; viewer: BoardViewer; onClose: () => void }) {
  const tx = useTx();
  const client = useQueryClient();
  const [text, setText] = useState('');
  const [menu, setMenu] = useState<{ q: string; at: number } | null>(null);
  const [active, setActive] = useState(0);
  const busy = useRef(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const picks: MentionPick[] = menu ? mentionPicks(menu.q, viewer.members, viewer.memberId) : [];
  const menuOpen = menu !== null && picks.length > 0;

  const track = (value: string, caret: number) => {
    setText(value);
    const next = activeMentionQuery(value, caret);
    setMenu(next);
    setActive(0);
  };
  const pick = (p: MentionPick) => {
    if (!menu) return;
    const done = insertMention(text, menu.at, p.handle);
    setText(done.text);
    setMenu(null);
    requestAnimationFrame(() => {
      box.current?.focus();
      box.current?.setSelectionRange(done.caret, done.caret);
    });
  };
  const send = async () => {
    const body = text.trim();
    if (body === '' || busy.current) return;
    busy.current = true;
    try {
      const mentions = mentionedMemberIds(body, viewer.members, viewer.memberId);
      const comment = await postComment(taskId, body, mentions);
      // The answer shows the comment at once; its live event then finds it there.
      if (comment) client.setQueryData<TaskDetail>(taskKey(taskId), (d) => addComment(d, comment));
      setText('');
      onClose();
    } catch (err) {
      window.alert(tx('Comment failed: {message}', { message: errorMessage(err) }));
    } finally {
      busy.current = false;
    }
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (menuOpen) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        setActive((i) => (i + (e.key === 'ArrowDown' ? 1 : picks.length - 1)) % picks.length);
        return;
      }
      if (e.key === 'Tab' || (e.key === 'Enter' && !e.metaKey && !e.ctrlKey)) {
        e.preventDefault();
        pick(picks[Math.min(active, picks.length - 1)]!);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        setMenu(null);
        return;
      }
    }
    if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      void send();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setText('');
      onClose();
    }
  };
  return (
    <div className="board-comment-composer">
      <textarea
        ref={box}
        autoFocus
        rows={3}
        aria-label={tx('Comment')}
        placeholder={tx('Write a comment. ⌘↵ to save, Esc to cancel. @ to mention.')}
        value={text}
        role="combobox"
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? 'board-mention-menu' : undefined}
        aria-activedescendant={menuOpen ? `board-mention-opt-${active}` : undefined}
        aria-autocomplete="list"
        onChange={(e) => track(e.target.value, e.target.selectionStart)}
        onKeyDown={onKeyDown}
      />
      {menuOpen ? (
        <ul id="board-mention-menu" role="listbox" aria-label={tx('Mention suggestions')} className="board-mention-menu tw-menu">
          {picks.map((p, i) => (
            <li
              key={p.memberId}
              id={`board-mention-opt-${i}`}
              role="option"
              aria-selected={i === active}
              className={i === active ? 'menu-item active' : 'menu-item'}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(p);
              }}
            >
              @{p.handle} <span className="tw-muted">{p.kind === 'special' ? tx('Everyone') : p.name}</span>
            </li>
          ))}
        </ul>
      ) : null}
      <div className="board-row">
        <button type="button" className="tw-btn tw-btn-primary" onClick={() => void send()}>
          {tx('Save')}
        </button>
        <button
          type="button"
          className="tw-btn"
          onClick={() => {
            setText('');
            onClose();
          }}
        >
          {tx('Cancel')}
        </button>
      </div>
    </div>
  );
}

export function CommentsSection({ taskId, comments, viewer }: { taskId: string; comments: readonly TaskComment[]; viewer: BoardViewer }) {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const [composing, setComposing] = useState(false);
  const remove = (commentId: string) => {
    deleteComment(taskId, commentId).then(
      () => void client.invalidateQueries({ queryKey: taskKey(taskId) }),
      () => undefined,
    );
  };
  return (
    <section className="board-section" aria-label={tx('Comments')}>
      <h3>
        {tx('Comments')} <span className="tw-muted">{comments.length}</span>
      </h3>
      <ul className="board-comments">
        {comments.map((c) => {
          const who = viewer.directory.get(c.memberId);
          return (
            <li key={c.id} className="board-comment">
              <Avatar size="sm" name={who?.name ?? c.memberId} agent={who?.kind === 'agent'} />
              <div className="board-comment-main">
                <div className="board-comment-head">
                  <strong>{who?.name || c.memberId.slice(0, 8)}</strong>
                  {who?.handle ? <span className="tw-muted" dir="ltr">@{who.handle}</span> : null}
                  <time className="tw-muted" dateTime={c.ts} title={formatDateTime(lang, c.ts, DATE_TIME)}>
                    {formatDateTime(lang, c.ts, TIME_SHORT)}
                  </time>
                  {!viewer.spectator && c.memberId === viewer.memberId ? (
                    <button type="button" className="tb-btn" onClick={() => remove(c.id)}>
                      {tx('Delete')}
                    </button>
                  ) : null}
                </div>
                <CommentBody text={c.bodyMd} viewer={viewer} />
                <Attachments files={c.attachmentsJson} />
              </div>
            </li>
          );
        })}
      </ul>
      {viewer.spectator ? null : composing ? (
        <CommentComposer taskId={taskId} viewer={viewer} onClose={() => setComposing(false)} />
      ) : (
        <button type="button" className="board-comment-prompt" onClick={() => setComposing(true)}>
          {tx('Add a comment…')}
        </button>
      )}
    </section>
  );
}
