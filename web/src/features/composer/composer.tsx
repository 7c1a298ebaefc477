import { AtSign, Bold, Code, Italic, Link2, List, Paperclip, Send, Smile, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Link } from 'react-router';
import type { Attachment } from '../../../../protocol/src/api';
import { api } from '../../shared/api/api-client';
import { useIsSpectator } from '../../shared/session/session-queries';
import { useTx } from '../../shared/i18n/hooks';
import { useMemberDirectory } from '../conversations';
import { ClientMessageIds } from './client-message-ids';
import { readDraft, removeDraft, writeDraft } from './drafts';
import { appendPrompt, EMOJI_PALETTE, insertAt, makeLink, makeList, wrapSelection, type Edit } from './formatting';
import { activeMentionQuery, insertMention, mentionSuggestions, type MentionQuery } from './mention-query';

export interface ComposerPrefill {
  text: string;
  nonce: unknown;
  append?: boolean;
  memberId?: string;
}

export interface ComposerProps {
  placeholder: string;
  onSend: (body: string, attachments: Attachment[], clientMessageId: string) => Promise<unknown>;
  conversationId: string;
  draftScope?: string;
  onTyping?: () => void;
  hideHint?: boolean;
  prefill?: ComposerPrefill | null;
}

type UploadError = 'storage_quota_exceeded' | 'upload_failed' | null;

/**
 * What is left in the box once a send succeeds: only the text that was sent
 * goes, so anything typed while the request was in flight stays.
 */
export function afterSend(current: string, sent: string): string {
  if (current === sent) return '';
  if (current.startsWith(sent)) return current.slice(sent.length).replace(/^\s+/, '');
  return current;
}

/** The message box under a conversation or inside a thread. */
export function Composer({ placeholder, onSend, conversationId, draftScope, onTyping, hideHint, prefill }: ComposerProps) {
  const tx = useTx();
  const spectator = useIsSpectator();
  const scope = draftScope ?? conversationId;
  const [body, setBody] = useState(() => readDraft(scope) ?? '');
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [uploadError, setUploadError] = useState<UploadError>(null);
  const [sending, setSending] = useState(false);
  const [mention, setMention] = useState<MentionQuery | null>(null);
  const [active, setActive] = useState(0);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const lastPicked = useRef<string | null>(null);
  // The mention whose menu was closed (picked or dismissed) and the text it was closed in: a caret
  // move inside that same mention does not open it again; typing does.
  const closedMention = useRef<{ at: number; text: string } | null>(null);
  const tracker = useRef({ scope, body });
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const sendingRef = useRef(false);
  const ids = useRef(new ClientMessageIds());
  const box = useRef<HTMLTextAreaElement | null>(null);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const directory = useMemberDirectory();

  useEffect(() => {
    const t = tracker.current;
    if (t.scope === scope) {
      writeDraft(scope, body);
      t.body = body;
      return;
    }
    // The same box now serves another conversation or thread.
    writeDraft(t.scope, t.body);
    const next = readDraft(scope) ?? '';
    tracker.current = { scope, body: next };
    setBody(next);
    setAttachments([]);
    setMention(null);
  }, [body, scope]);

  const suggestions = useMemo(() => (mention ? mentionSuggestions(mention.q, directory.values()) : []), [mention, directory]);
  useEffect(() => {
    const i = suggestions.findIndex((s) => s.memberId === lastPicked.current);
    setActive(i >= 0 ? i : 0);
  }, [suggestions]);
  const menuOpen = suggestions.length > 0;

  useEffect(() => {
    if (!prefill || !prefill.text) return;
    setBody((current) => (prefill.append ? appendPrompt(current, prefill.text) : prefill.text));
    setTimeout(() => {
      const el = box.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(el.value.length, el.value.length);
    }, 0);
    // Only a new nonce applies a prefill.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on the nonce alone, by design
  }, [prefill?.nonce]);

  if (spectator) {
    return (
      <div className="composer spectator-notice">
        {tx("You're watching a live workspace — every message here is real agent work.")} <Link to="/signup">{tx('Get Tidewren')}</Link>
      </div>
    );
  }

  const change = (text: string, caret: number) => {
    closedMention.current = null;
    setBody(text);
    setMention(activeMentionQuery(text, caret));
    onTyping?.();
  };

  const apply = (edit: Edit) => {
    change(edit.text, edit.end);
    setTimeout(() => {
      box.current?.focus();
      box.current?.setSelectionRange(edit.start, edit.end);
    }, 0);
  };
  const selection = () => {
    const el = box.current;
    return el ? [el.selectionStart ?? body.length, el.selectionEnd ?? body.length] : [body.length, body.length];
  };
  const wrap = (marker: string) => {
    const [s, e] = selection();
    apply(wrapSelection(body, s!, e!, marker));
  };
  const link = () => {
    const [s, e] = selection();
    apply(makeLink(body, s!, e!));
  };
  const list = () => {
    const [s, e] = selection();
    apply(makeList(body, s!, e!));
  };
  const insert = (text: string) => {
    const [s, e] = selection();
    apply(insertAt(body, s!, e!, text));
  };

  const pick = (index: number) => {
    const s = suggestions[index];
    if (!s || !mention) return;
    lastPicked.current = s.memberId;
    const next = insertMention(body, mention.at, s.handle);
    closedMention.current = { at: mention.at, text: next.text };
    setBody(next.text);
    onTyping?.();
    setMention(null);
    setTimeout(() => {
      box.current?.focus();
      box.current?.setSelectionRange(next.caret, next.caret);
    }, 0);
  };

  const send = async () => {
    const trimmed = body.trim();
    if (trimmed === '' || sendingRef.current) return;
    const sentScope = scope;
    const sentBody = body;
    const sent = attachments;
    sendingRef.current = true;
    setSending(true);
    const id = ids.current.idFor(scope, trimmed, sent.map((a) => a.key));
    try {
      await onSend(trimmed, sent, id);
      ids.current.forget();
      if (scopeRef.current !== sentScope) {
        removeDraft(sentScope);
      } else {
        setBody((current) => afterSend(current, sentBody));
        setAttachments((current) => current.filter((a) => !sent.some((s) => s.key === a.key)));
        setMention(null);
        box.current?.focus();
      }
    } catch {
      // The text and attachments stay for a retry with the same id.
    } finally {
      sendingRef.current = false;
      setSending(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (menuOpen) {
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const n = suggestions.length;
        setActive((i) => (e.key === 'ArrowDown' ? (i + 1) % n : (i - 1 + n) % n));
        return;
      }
      if (e.key === 'Tab' || e.key === 'Enter') {
        e.preventDefault();
        pick(active);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        if (mention) closedMention.current = { at: mention.at, text: body };
        setMention(null);
        return;
      }
    }
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
      return;
    }
    if ((e.metaKey || e.ctrlKey) && !e.altKey) {
      const k = e.key.toLowerCase();
      if (k === 'b' || k === 'i' || k === 'e' || k === 'k') {
        e.preventDefault();
        // In the box the shortcut is the box's: it goes no further (the page's search shortcut is Ctrl/Cmd+K too).
        e.stopPropagation();
        if (k === 'b') wrap('**');
        else if (k === 'i') wrap('*');
        else if (k === 'e') wrap('`');
        else link();
      }
    }
  };

  const upload = (file: File | undefined) => {
    if (!file) return;
    setUploadError(null);
    const at = scope;
    api
      .upload<Attachment>('/uploads', file)
      .then((result) => {
        if (scopeRef.current === at) setAttachments((list) => [...list, result]);
      })
      .catch((err: unknown) => {
        setUploadError(err instanceof Error && err.message === 'storage_quota_exceeded' ? 'storage_quota_exceeded' : 'upload_failed');
      });
  };

  const tool = (label: string, title: string, icon: ReactNode, act: () => void) => (
    <button
      type="button"
      className="composer-tool"
      aria-label={tx(label)}
      title={tx(title)}
      onMouseDown={(e) => {
        e.preventDefault();
        act();
      }}
    >
      {icon}
    </button>
  );
  const canSend = body.trim() !== '' && !sending;

  return (
    <div className="composer">
      {uploadError ? (
        <div className="composer-error" role="alert">
          {uploadError === 'storage_quota_exceeded' ? (
            <>
              {tx('Storage is full.')} <Link to="/settings/billing">{tx('Manage storage')}</Link>
            </>
          ) : (
            tx('File upload failed. Please try again.')
          )}
        </div>
      ) : null}
      {attachments.length > 0 ? (
        <ul className="composer-attachments">
          {attachments.map((a) => (
            <li key={a.key} className="attachment-chip">
              <span>{a.name}</span>
              <button
                type="button"
                title={tx('Remove')}
                aria-label={tx('Remove attachment {name}', { name: a.name })}
                onClick={() => setAttachments((list) => list.filter((x) => x.key !== a.key))}
              >
                <X size={12} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {menuOpen ? (
        <ul id="composer-mention-menu" role="listbox" aria-label={tx('Mention suggestions')} className="mention-menu">
          {suggestions.map((s, i) => (
            <li
              key={s.memberId}
              id={'composer-mention-opt-' + i}
              role="option"
              aria-selected={i === active}
              className={i === active ? 'active' : undefined}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(i);
              }}
            >
              <span className="mm-name">{s.name}</span> <span className="mm-handle">@{s.handle}</span>
              {s.kind === 'agent' ? <span className="mm-tag">{tx('agent')}</span> : null}
              {s.kind === 'special' ? <span className="mm-tag">{tx('broadcast')}</span> : null}
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        ref={box}
        rows={2}
        aria-label={tx('Message')}
        placeholder={placeholder}
        value={body}
        aria-haspopup={menuOpen ? 'listbox' : undefined}
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? 'composer-mention-menu' : undefined}
        aria-activedescendant={menuOpen ? 'composer-mention-opt-' + active : undefined}
        onChange={(e) => change(e.target.value, e.target.selectionStart ?? e.target.value.length)}
        onSelect={(e) => {
          const query = activeMentionQuery(body, e.currentTarget.selectionStart ?? body.length);
          const closed = closedMention.current;
          setMention(query && closed && closed.at === query.at && closed.text === body ? null : query);
        }}
        onKeyDown={onKeyDown}
      />
      <div className="composer-bar">
        {tool('Bold', 'Bold (⌘B)', <Bold size={14} aria-hidden="true" />, () => wrap('**'))}
        {tool('Italic', 'Italic (⌘I)', <Italic size={14} aria-hidden="true" />, () => wrap('*'))}
        {tool('Code', 'Code (⌘E)', <Code size={14} aria-hidden="true" />, () => wrap('`'))}
        {tool('Bulleted list', 'List', <List size={14} aria-hidden="true" />, list)}
        {tool('Insert link', 'Link (⌘K)', <Link2 size={14} aria-hidden="true" />, link)}
        {tool('Insert mention', 'Mention', <AtSign size={14} aria-hidden="true" />, () => insert('@'))}
        <button type="button" className="composer-tool" aria-label={tx('Attach files')} title={tx('Attach')} onClick={() => fileInput.current?.click()}>
          <Paperclip size={14} aria-hidden="true" />
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          aria-label={tx('Attach files')}
          data-testid="composer-file"
          onChange={(e) => {
            upload(e.target.files?.[0]);
            e.target.value = '';
          }}
        />
        <button type="button" className="composer-tool" aria-label={tx('Emoji picker')} title={tx('Emoji')} aria-expanded={paletteOpen} onClick={() => setPaletteOpen((v) => !v)}>
          <Smile size={14} aria-hidden="true" />
        </button>
        {paletteOpen ? (
          <div className="emoji-palette" role="menu">
            {EMOJI_PALETTE.map((emoji) => (
              <button
                key={emoji}
                type="button"
                role="menuitem"
                onMouseDown={(e) => {
                  e.preventDefault();
                  insert(emoji);
                  setPaletteOpen(false);
                }}
              >
                {emoji}
              </button>
            ))}
          </div>
        ) : null}
        <span className="composer-spacer" />
        {!hideHint ? (
          <span className="composer-hint">
            <kbd>Enter</kbd> {tx('sends ·')} <kbd>Shift+Enter</kbd> {tx('newline ·')} <kbd>@</kbd> {tx('mentions ·')} <kbd>↑↓</kbd> {tx('navigate ·')} <kbd>Tab</kbd>{' '}
            {tx('to pick')}
          </span>
        ) : null}
        <button type="button" className={canSend ? 'composer-send' : 'composer-send dim'} aria-label={tx('Send')} title={tx('Send')} disabled={!canSend} onClick={() => void send()}>
          <Send size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
