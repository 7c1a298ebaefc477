import { Flag, MessageSquare, Pencil, Pin, Trash2, Languages, EyeOff } from 'lucide-react';
import { memo, useMemo, useState, type ReactNode } from 'react';
import type { Message } from '../../../../protocol/src/api';
import { deleteMessage, editMessage } from './api/message-actions';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { normalizeMention } from '../../shared/markdown/mentions';
import type { TaskTitleLookup } from '../../shared/markdown/id-chips';
import { renderMessageHtml } from '../../shared/markdown/render-message-html';
import { parseImageCards } from '../previews';
import { ImageCards } from '../previews';
import { LinkPreviews } from '../previews';
import { TranslationNotice, useMessageTranslation } from '../previews';
import { canTranslate } from '../previews';
import { Avatar } from '../../shared/ui/avatar';
import { useMemberDirectory, type MemberEntry } from '../../shared/member-directory/member-directory';
import { paneStore } from '../../shared/panes/pane-store';
import { MessageEdit } from './message-edit';
import { HoverCard, Tooltip } from './popups';
import { StatusEmoji } from '../../shared/status/status-views';
import { groupReactions, messageTime, QUICK_REACTIONS, reactionTexts, replyChipText } from './rows';
import { formatMessageTime } from './time-labels';

export interface MessageItemProps {
  msg: Message;
  grouped: boolean;
  meMemberId: string | null | undefined;
  onReact: (messageId: string, emoji: string) => void;
  onTogglePin?: (message: Message) => void;
  onMarkUnread?: (messageId: string) => void;
  onOpenThread?: (rootId: string) => void;
  /** Opens the report dialog; absent where reporting is not available. */
  onReport?: (message: Message, author: string) => void;
  /** Renders the message's attachments; absent where they are shown elsewhere. */
  renderAttachments?: (message: Message) => ReactNode;
  inThread?: boolean;
  canModerate?: boolean;
  spectator?: boolean;
  highlighted?: boolean;
  blocked?: boolean;
  /** The title of a task an id chip names, from the cached tasks list. */
  taskTitle?: TaskTitleLookup;
}

export function isOwnMessage(m: Pick<Message, 'memberId'>, meMemberId: string | null | undefined): boolean {
  return m.memberId === 'me' || (!!meMemberId && m.memberId === meMemberId);
}

/** The name shown for an author: the directory's, "me" for the user, else the id's first six characters. */
export function authorName(memberId: string, entry: MemberEntry | undefined, own: boolean): string {
  if (entry) return entry.name;
  if (own) return 'me';
  return memberId.slice(0, 6);
}

function reactorName(memberId: string, directory: ReadonlyMap<string, MemberEntry>): string {
  const entry = directory.get(memberId);
  return entry?.name || entry?.handle || memberId.slice(0, 6);
}

interface DirectoryHandles {
  agents: ReadonlySet<string>;
  known: ReadonlySet<string>;
}

// The directory's handles, made once per directory rather than for every body drawn.
const handlesOf = new WeakMap<ReadonlyMap<string, MemberEntry>, DirectoryHandles>();

function directoryHandles(directory: ReadonlyMap<string, MemberEntry>): DirectoryHandles {
  let handles = handlesOf.get(directory);
  if (!handles) {
    const agents = new Set<string>();
    const known = new Set<string>();
    for (const entry of directory.values()) {
      const h = normalizeMention(entry.handle ?? '');
      known.add(h);
      if (entry.kind === 'agent') agents.add(h);
    }
    handlesOf.set(directory, (handles = { agents, known }));
  }
  return handles;
}

/** A body's markdown as HTML pieces and image-card blocks, with the directory's handles and the task titles. */
function renderBodyParts(text: string, directory: ReadonlyMap<string, MemberEntry>, taskTitle: TaskTitleLookup | undefined) {
  const { agents, known } = directoryHandles(directory);
  const render = (md: string) => renderMessageHtml(md, (h) => agents.has(h), taskTitle, (h) => known.has(h));
  const blocks = parseImageCards(text);
  if (!blocks.some((b) => b.kind === 'cards')) return [{ kind: 'html' as const, html: render(text) }];
  return blocks.map((b) => (b.kind === 'cards' ? { kind: 'cards' as const, cards: b.cards } : { kind: 'html' as const, html: render(b.text) }));
}

type BodyParts = ReturnType<typeof renderBodyParts>;

// Rendered bodies by text, for the directory and task titles they were rendered with: a row scrolled
// back into view (or mounted again after older history came in) is not rendered from its markdown again.
const renderedBodies = new WeakMap<ReadonlyMap<string, MemberEntry>, { taskTitle: TaskTitleLookup | undefined; byText: Map<string, BodyParts> }>();
const RENDERED_BODIES_MAX = 4000;

function bodyParts(text: string, directory: ReadonlyMap<string, MemberEntry>, taskTitle: TaskTitleLookup | undefined): BodyParts {
  let cache = renderedBodies.get(directory);
  if (!cache || cache.taskTitle !== taskTitle) renderedBodies.set(directory, (cache = { taskTitle, byText: new Map() }));
  let parts = cache.byText.get(text);
  if (!parts) {
    parts = renderBodyParts(text, directory, taskTitle);
    if (cache.byText.size >= RENDERED_BODIES_MAX) cache.byText.clear();
    cache.byText.set(text, parts);
  }
  return parts;
}

/** A row's body, with the directory its row already watches (one subscription a row, not two). */
function MessageBody({ text, lang, taskTitle, directory }: { text: string; lang?: string; taskTitle?: TaskTitleLookup; directory: ReadonlyMap<string, MemberEntry> }) {
  const parts = useMemo(() => bodyParts(text, directory, taskTitle), [text, directory, taskTitle]);
  return (
    <div className="msg-body" lang={lang}>
      {parts.map((p, i) =>
        p.kind === 'html' ? <div key={i} className="md" dir="auto" dangerouslySetInnerHTML={{ __html: p.html }} /> : <ImageCards key={i} cards={p.cards} />,
      )}
    </div>
  );
}

/** Leaving a thread's message for another screen (the billing page) closes the thread pane around it. */
const closeThreadPane = () => paneStore.getState().closeThread();

function MessageItemImpl(props: MessageItemProps) {
  const { msg, grouped, meMemberId, onReact, onTogglePin, onMarkUnread, onOpenThread, onReport, inThread, canModerate, spectator, highlighted } = props;
  const tx = useTx();
  const lang = useLanguage();
  // An optimistic copy is written by "me": it is the user's own entry.
  const authorId = msg.memberId === 'me' && props.meMemberId ? props.meMemberId : msg.memberId;
  const directory = useMemberDirectory();
  const entry = directory.get(authorId);
  const own = isOwnMessage(msg, meMemberId);
  const name = authorName(msg.memberId, entry, own);
  const [revealed, setRevealed] = useState(false);
  const [hover, setHover] = useState(false);
  const [editing, setEditing] = useState(false);
  const [editText, setEditText] = useState('');
  const translation = useMessageTranslation(msg, lang);
  const translatable = canTranslate(msg, meMemberId, !!spectator);

  if (props.blocked && !own && !revealed) {
    return (
      <div className="msg blocked">
        <span>{tx('Message from a blocked person')}</span>
        <button type="button" onClick={() => setRevealed(true)}>
          {tx('Show')}
        </button>
      </div>
    );
  }

  const time = formatMessageTime(messageTime(msg).ms, Date.now(), lang);
  const handle = entry?.handle;
  const openProfile = () => paneStore.getState().openDetails(msg.memberId);
  // A translation replaces the body only when it differs from the original:
  // an answer saying the text is already in the user's language keeps the body.
  const replacing = translation.translation && !translation.translation.same ? translation.translation : null;
  const shownText = replacing ? replacing.text : msg.bodyMd;
  const pinMark = msg.pinnedAt ? (
    <span className="pin-mark" title={tx('Pinned message')}>
      <Pin size={11} aria-hidden="true" /> {tx('pinned')}
    </span>
  ) : null;
  const showBar = hover && !editing && !(spectator && inThread);
  // The list is one Tab stop whose rows the arrows move between: a row's own controls join the Tab order
  // only while the row is focused (or pointed at), so Tab goes from the list on to the composer.
  const reach = hover ? undefined : -1;

  // Editing starts from the body as it is now, so a second edit never
  // overwrites a newer version that arrived since the row was first shown.
  const startEdit = () => {
    setEditText(msg.bodyMd);
    setEditing(true);
  };
  const saveEdit = () => {
    const text = editText;
    setEditing(false);
    if (text !== msg.bodyMd) editMessage(msg.id, text);
  };
  const remove = () => {
    if (!window.confirm(tx('Delete this message?'))) return;
    deleteMessage(msg.id);
  };

  const classes = ['msg'];
  if (grouped) classes.push('grouped');
  if (entry?.kind === 'agent') classes.push('agent');
  if (highlighted) classes.push('highlight');

  return (
    <div
      className={classes.join(' ')}
      data-message-id={msg.id}
      aria-label={`${name} ${time}`}
      role="article"
      tabIndex={-1}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onFocus={() => setHover(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setHover(false);
      }}
    >
      <div className="msg-gutter">
        {grouped ? (
          <span className="msg-short-time">{time}</span>
        ) : (
          <HoverCard memberId={msg.memberId}>
            <button type="button" className="msg-avatar" tabIndex={reach} title={tx('Profile · @{handle}', { handle: handle ?? msg.memberId })} aria-label={tx("Open {name}'s profile", { name })} onClick={openProfile}>
              <Avatar name={name} agent={entry?.kind === 'agent'} photoUrl={entry?.kind === 'user' ? entry.avatarUrl : null} />
            </button>
          </HoverCard>
        )}
      </div>
      <div className="msg-main">
        {!grouped ? (
          <div className="msg-head">
            <HoverCard memberId={msg.memberId}>
              <button type="button" className="msg-author" tabIndex={reach} onClick={openProfile}>
                {name}
              </button>
            </HoverCard>
            {entry?.kind === 'user' && entry.statusEmoji?.trim() ? <StatusEmoji status={entry} /> : null}
            {handle ? <span className="msg-handle">@{handle}</span> : null}
            {entry?.title ? <span className="msg-title">· {entry.title}</span> : null}
            <time className="msg-time" dateTime={msg.ts}>
              {time}
            </time>
            {msg.editedAt ? <span className="msg-edited">{tx('(edited)')}</span> : null}
            {pinMark}
          </div>
        ) : pinMark ? (
          <div className="msg-head">{pinMark}</div>
        ) : null}

        {editing ? (
          <MessageEdit value={editText} onChange={setEditText} onSave={saveEdit} onCancel={() => setEditing(false)} />
        ) : (
          <>
            <MessageBody text={shownText} lang={replacing ? lang : undefined} taskTitle={props.taskTitle} directory={directory} />
            {translation.loading || translation.translation || translation.error ? (
              <TranslationNotice
                language={lang}
                loading={translation.loading}
                translation={translation.translation}
                error={translation.error}
                toggle={translation.toggle}
                onLeave={inThread ? closeThreadPane : undefined}
              />
            ) : null}
            <LinkPreviews body={msg.bodyMd} spectator={!!spectator} memberId={meMemberId} />
            {msg.attachmentsJson.length > 0 && props.renderAttachments ? props.renderAttachments(msg) : null}
          </>
        )}

        {msg.reactions.length > 0 ? (
          <div className="msg-reactions">
            {groupReactions(msg.reactions).map((g) => {
              const mine = g.memberIds.some((id) => id === meMemberId || id === 'me');
              const others = g.memberIds.filter((id) => id !== meMemberId && id !== 'me').map((id) => reactorName(id, directory));
              const texts = reactionTexts(lang, tx, g.emoji, others, mine);
              return (
                <Tooltip key={g.emoji} content={texts.tooltip}>
                  <button
                    type="button"
                    className={mine ? 'reaction mine' : 'reaction'}
                    tabIndex={reach}
                    aria-pressed={mine}
                    aria-label={texts.label}
                    onClick={() => onReact(msg.id, g.emoji)}
                  >
                    {g.emoji} {g.memberIds.length}
                  </button>
                </Tooltip>
              );
            })}
          </div>
        ) : null}

        {!inThread && msg.replyCount > 0 && onOpenThread ? (
          <button type="button" className="thread-chip" tabIndex={reach} onClick={() => onOpenThread(msg.id)}>
            {replyChipText(msg.replyCount, tx, lang)}
          </button>
        ) : null}
      </div>

      {showBar ? (
        <div className="msg-hoverbar" role="toolbar" aria-label={tx('Message actions')}>
          {!spectator
            ? QUICK_REACTIONS.map((emoji) => (
                <button key={emoji} type="button" title={tx('React {emoji}', { emoji })} aria-label={tx('React {emoji}', { emoji })} onClick={() => onReact(msg.id, emoji)}>
                  {emoji}
                </button>
              ))
            : null}
          {!inThread && onOpenThread ? (
            <button type="button" title={tx('Reply in thread')} aria-label={tx('Reply in thread')} onClick={() => onOpenThread(msg.id)}>
              <MessageSquare size={14} aria-hidden="true" />
            </button>
          ) : null}
          {translatable ? (
            <button
              type="button"
              title={tx('Translate')}
              aria-label={tx('Translate')}
              aria-pressed={translation.shown}
              disabled={translation.loading}
              onClick={translation.toggle}
            >
              <Languages size={14} aria-hidden="true" />
            </button>
          ) : null}
          {onMarkUnread ? (
            <button type="button" title={tx('Mark unread from here')} aria-label={tx('Mark unread from here')} onClick={() => onMarkUnread(msg.id)}>
              <EyeOff size={14} aria-hidden="true" />
            </button>
          ) : null}
          {onTogglePin ? (
            <button
              type="button"
              title={tx(msg.pinnedAt ? 'Unpin from channel' : 'Pin to channel')}
              aria-label={tx(msg.pinnedAt ? 'Unpin from channel' : 'Pin to channel')}
              aria-pressed={!!msg.pinnedAt}
              onClick={() => onTogglePin(msg)}
            >
              <Pin size={14} aria-hidden="true" />
            </button>
          ) : null}
          {onReport && !own && !spectator ? (
            <button type="button" title={tx('Report')} aria-label={tx('Report this message')} onClick={() => onReport(msg, name)}>
              <Flag size={14} aria-hidden="true" />
            </button>
          ) : null}
          {own && !spectator ? (
            <button type="button" title={tx('Edit')} aria-label={tx('Edit')} onClick={startEdit}>
              <Pencil size={14} aria-hidden="true" />
            </button>
          ) : null}
          {(own || canModerate) && !spectator ? (
            <button
              type="button"
              title={tx(own ? 'Delete' : 'Delete (moderator)')}
              aria-label={tx(own ? 'Delete' : 'Delete (moderator)')}
              onClick={remove}
            >
              <Trash2 size={14} aria-hidden="true" />
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

/** One message row; re-rendered only when a property changes. */
export const MessageItem = memo(MessageItemImpl);
