// The message box: its draft, mention menu and uploads are hooks of their own
// (use-draft, use-mention-menu, use-uploads), its tools the toolbar; this file
// composes them with the keys, the formatting and sending.
import { X } from 'lucide-react';
import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Link } from 'react-router';
import { MESSAGE_BODY_MAX, type Attachment } from '../../../../protocol/src/api';
import { useIsSpectator } from '../../shared/session/session-queries';
import { numberFormat } from '../../shared/format/intl-format';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { ReadOnlyTeamNotice, useTeamReadOnly } from '../billing';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { ClientMessageIds } from './client-message-ids';
import { ComposerToolbar } from './composer-toolbar';
import { removeDraft } from './drafts';
import { appendPrompt, insertAt, makeLink, makeList, wrapSelection, type Edit } from './formatting';
import { useDraft } from './use-draft';
import { useMentionMenu } from './use-mention-menu';
import { useUploads } from './use-uploads';
import './composer.css';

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

/**
 * What is left in the box once a send succeeds: only the text that was sent
 * goes, so anything typed while the request was in flight stays.
 */
export function afterSend(current: string, sent: string): string {
  if (current === sent) return '';
  if (current.startsWith(sent)) return current.slice(sent.length).replace(/^\s+/, '');
  return current;
}

/** The direction of a text by its first letter: right to left for the scripts written that way. */
export function firstLetterDirection(text: string): 'ltr' | 'rtl' {
  const letter = /\p{L}/u.exec(text)?.[0];
  return letter && /[\p{Script=Arabic}\p{Script=Hebrew}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u.test(letter) ? 'rtl' : 'ltr';
}

/** The message box under a conversation or inside a thread. */
function ComposerImpl({ placeholder, onSend, conversationId, draftScope, onTyping, hideHint, prefill }: ComposerProps) {
  const tx = useTx();
  const lang = useLanguage();
  const spectator = useIsSpectator();
  const readOnlyTeam = useTeamReadOnly();
  const scope = draftScope ?? conversationId;
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const uploads = useUploads(scopeRef);
  const menu = useMentionMenu(useMemberDirectory());
  // When the box starts serving another scope, the old scope's attachments and mention go with it.
  const { body, setBody } = useDraft(scope, () => {
    uploads.clear();
    menu.close();
  });
  const [sending, setSending] = useState(false);
  // How many sends were refused for a text over the server's limit: each refusal announces the reason again.
  const [refusals, setRefusals] = useState(0);
  const sendingRef = useRef(false);
  const ids = useRef(new ClientMessageIds());
  const box = useRef<HTMLTextAreaElement | null>(null);
  const { attachments, uploadError } = uploads;
  const { suggestions, active, open: menuOpen } = menu;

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

  // A team past its plan takes no messages: the box would only send into a refusal.
  if (readOnlyTeam) {
    return (
      <div className="composer spectator-notice" role="status">
        <ReadOnlyTeamNotice />
      </div>
    );
  }

  const change = (text: string, caret: number) => {
    menu.typed(text, caret);
    setBody(text);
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
    const next = menu.pick(index, body);
    if (!next) return;
    setBody(next.text);
    onTyping?.();
    setTimeout(() => {
      box.current?.focus();
      box.current?.setSelectionRange(next.caret, next.caret);
    }, 0);
  };

  const send = async () => {
    const trimmed = body.trim();
    if (trimmed === '' || sendingRef.current) return;
    if (trimmed.length > MESSAGE_BODY_MAX) {
      setRefusals((n) => n + 1);
      return;
    }
    const sentScope = scope;
    const sentBody = body;
    const sent = attachments;
    uploads.sending();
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
        uploads.sent(sent);
        menu.close();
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
        menu.move(e.key === 'ArrowDown' ? 1 : -1);
        return;
      }
      if (e.key === 'Tab' || e.key === 'Enter') {
        e.preventDefault();
        pick(active);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        menu.dismiss(body);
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
      // Ctrl/Cmd+K is the page's search shortcut too: the box keeps it for a link only while text is selected
      // in it, where it cannot be mistaken; otherwise the key goes on to the search.
      const [s, end] = selection();
      if (k === 'k' && s === end) return;
      if (k === 'b' || k === 'i' || k === 'e' || k === 'k') {
        e.preventDefault();
        // In the box the shortcut is the box's: it goes no further.
        e.stopPropagation();
        if (k === 'b') wrap('**');
        else if (k === 'i') wrap('*');
        else if (k === 'e') wrap('`');
        else link();
      }
    }
  };

  const length = body.trim().length;
  // Characters beyond what the server accepts; the box keeps them all, it only refuses to send.
  const over = length - MESSAGE_BODY_MAX;
  const canSend = length > 0 && over <= 0 && !sending;
  const tooLongId = 'composer-too-long-' + scope;
  if (over <= 0 && refusals !== 0) setRefusals(0);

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
                onClick={() => uploads.remove(a.key)}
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
              <span className="mm-name">{s.kind === 'special' ? tx(s.name) : s.name}</span> <span className="mm-handle">@{s.handle}</span>
              {s.kind === 'agent' ? <span className="mm-tag">{tx('agent')}</span> : null}
              {s.kind === 'special' ? <span className="mm-tag">{tx('broadcast')}</span> : null}
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        ref={box}
        rows={2}
        // The browser's own direction guess reads the whole value again on every key, which a huge paste makes
        // slow; beyond the limit the direction is fixed from the first letter instead. An empty box takes the
        // page's direction, so its placeholder starts where the page's lines start.
        dir={over > 0 ? firstLetterDirection(body) : body ? 'auto' : undefined}
        aria-label={tx('Message')}
        placeholder={placeholder}
        value={body}
        aria-autocomplete="list"
        aria-controls={menuOpen ? 'composer-mention-menu' : undefined}
        aria-activedescendant={menuOpen ? 'composer-mention-opt-' + active : undefined}
        onChange={(e) => change(e.target.value, e.target.selectionStart ?? e.target.value.length)}
        onSelect={(e) => menu.caretMoved(body, e.currentTarget.selectionStart ?? body.length)}
        onKeyDown={onKeyDown}
        aria-invalid={over > 0 || undefined}
        aria-describedby={over > 0 ? tooLongId : undefined}
      />
      {over > 0 ? (
        <div id={tooLongId} key={refusals} className="composer-too-long" role={refusals > 0 ? 'alert' : 'status'}>
          {tx('Too long to send: {over} characters over the limit of {max}.', {
            over: numberFormat(lang).format(over),
            max: numberFormat(lang).format(MESSAGE_BODY_MAX),
          })}
        </div>
      ) : null}
      <ComposerToolbar
        onWrap={wrap}
        onList={list}
        onLink={link}
        onInsert={insert}
        onFile={uploads.upload}
        onSend={() => void send()}
        canSend={canSend}
        hideHint={hideHint}
      />
    </div>
  );
}

/** The message box; drawn again only when a property or its own state changes, not with every new message above it. */
export const Composer = memo(ComposerImpl);
