import { useQueryClient } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import type { Conversation, ConversationDetail } from '../../../../protocol/src/api';
import { errorMessage } from '../../shared/api/error-message';
import { useAuthConfig, useMe } from '../../shared/session/session-queries';
import { createInviteLink } from '../account';
import { conversationKey, conversationsKey } from '../conversations';
import { membersKey } from '../../shared/member-directory/members-query';
import { usePins } from '../conversations';
import { useMemberDirectory } from '../../shared/member-directory/member-directory';
import { useMembers } from '../../shared/member-directory/members-query';
import { useTx } from '../../shared/i18n/hooks';
import { Avatar } from '../../shared/ui/avatar';
import { Modal } from '../../shared/ui/modal';
import { showToast } from '../../shared/ui/toast';
import { addConversationMember, removeConversationMember, renameConversation } from './api/channel-api';
import { pinText } from './conversation-parts';
import './channel-dialogs.css';

/** How long after opening a dialog's first field takes the focus back when it lands outside the dialog. */
export const OPENING_FOCUS_MS = 1000;

/**
 * A dialog opened from a menu item can lose the focus to the menu closing behind it: the menu moves the
 * focus to its own popup when the chosen item goes away, then removes the popup, which leaves the focus on
 * nothing (an assistive technology's press meets this race more often than a mouse). A removed element
 * sends no focus event, so for a short while after opening every frame looks: focus that is on nothing or
 * outside the dialog returns to `element`. The dialog's own focus guards count as inside: they pass the
 * focus round within it.
 */
function useOpeningFocus(element: HTMLElement | null) {
  useEffect(() => {
    if (!element) return;
    const doc = element.ownerDocument;
    const outside = (active: Element | null) => {
      if (!active || active === doc.body) return true;
      if (active.hasAttribute('data-base-ui-focus-guard')) return false;
      return !element.closest('[role="dialog"]')?.contains(active);
    };
    const until = performance.now() + OPENING_FOCUS_MS;
    let frame = 0;
    const look = () => {
      if (element.isConnected && outside(doc.activeElement)) element.focus();
      if (performance.now() < until) frame = requestAnimationFrame(look);
    };
    frame = requestAnimationFrame(look);
    return () => cancelAnimationFrame(frame);
  }, [element]);
}

export function RenameDialog({ conversation, onClose }: { conversation: Pick<Conversation, 'id' | 'name' | 'topic'>; onClose: () => void }) {
  const tx = useTx();
  const queryClient = useQueryClient();
  // Held in state: the dialog's contents mount in a portal after the dialog itself.
  const [nameField, setNameField] = useState<HTMLInputElement | null>(null);
  useOpeningFocus(nameField);
  const [name, setName] = useState(conversation.name ?? '');
  const [topic, setTopic] = useState(conversation.topic ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await renameConversation(conversation.id, name, topic);
      await Promise.all([
        queryClient.invalidateQueries({ queryKey: conversationsKey }),
        queryClient.invalidateQueries({ queryKey: conversationKey(conversation.id) }),
      ]);
      onClose();
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Modal onClose={onClose} label={tx('Rename channel')}>
      <h2>{tx('Rename channel')}</h2>
      <label>
        {tx('Name')}
        <span className="hash-field">
          #<input ref={setNameField} autoFocus value={name} onChange={(e) => setName(e.target.value)} />
        </span>
      </label>
      <label>
        {tx('Topic')}
        <textarea rows={2} value={topic} onChange={(e) => setTopic(e.target.value)} />
      </label>
      {error ? <p role="alert">{error}</p> : null}
      <div className="tw-modal-actions">
        <button type="button" onClick={onClose}>
          {tx('Cancel')}
        </button>
        <button type="button" className="primary" disabled={saving || name.trim() === ''} onClick={() => void save()}>
          {saving ? tx('Saving…') : tx('Save')}
        </button>
      </div>
    </Modal>
  );
}

interface Row {
  memberId: string;
  name: string;
  handle: string;
  color: string;
  agent: boolean;
  title: string | null;
}

export function MembersDialog({ detail, onClose }: { detail: ConversationDetail; onClose: () => void }) {
  const tx = useTx();
  const queryClient = useQueryClient();
  const me = useMe().data;
  const config = useAuthConfig().data as { inviteLinks?: boolean } | undefined;
  const members = useMembers().data;
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [invite, setInvite] = useState<string | null>(null);
  const [inviteBusy, setInviteBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [copyError, setCopyError] = useState(false);
  const id = detail.conversation.id;
  const everyone: Row[] = [
    ...(members?.humans ?? []).map((h) => ({ memberId: h.memberId, name: h.name, handle: h.handle, color: h.avatarColor, agent: false, title: h.title })),
    ...(members?.agents ?? []).map((a) => ({ memberId: a.memberId, name: a.name, handle: a.handle, color: a.avatarColor, agent: true, title: a.title })),
  ];
  const byId = new Map(everyone.map((r) => [r.memberId, r]));
  const inChannel = new Set(detail.members.map((m) => m.memberId));
  const byName = (a: Row, b: Row) => a.name.localeCompare(b.name);
  const current = detail.members
    .map((m) => byId.get(m.memberId) ?? { memberId: m.memberId, name: 'unknown', handle: 'unknown', color: 'slate', agent: false, title: null })
    .sort(byName);
  const channelAdmin = detail.members.some((m) => m.memberId === me?.memberId && m.role === 'admin');
  const workspaceAdmin = me?.workspaces.find((w) => w.id === me.workspaceId)?.role === 'admin';
  const people = everyone.filter((r) => !r.agent && !inChannel.has(r.memberId)).sort(byName);
  const agents = everyone.filter((r) => r.agent && !inChannel.has(r.memberId)).sort(byName);

  const refresh = () =>
    Promise.all([
      queryClient.invalidateQueries({ queryKey: conversationKey(id) }),
      queryClient.invalidateQueries({ queryKey: conversationsKey }),
    ]);
  const remove = async (memberId: string) => {
    if (!window.confirm(tx('Remove this member from the channel?'))) return;
    try {
      await removeConversationMember(id, memberId);
      await refresh();
    } catch (err) {
      setError(errorMessage(err));
    }
  };
  const add = async (memberId: string) => {
    if (busy) return;
    setBusy(memberId);
    try {
      await addConversationMember(id, memberId);
      await Promise.all([refresh(), queryClient.invalidateQueries({ queryKey: membersKey })]);
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setBusy(null);
    }
  };
  const copyInvite = async () => {
    setInviteBusy(true);
    setCopyError(false);
    try {
      let url = invite;
      if (!url) {
        url = (await createInviteLink()).inviteUrl;
        setInvite(url);
      }
      try {
        await navigator.clipboard.writeText(url);
        setCopied(true);
        showToast(tx('Link copied'));
      } catch {
        setCopyError(true);
      }
    } catch (err) {
      setError(errorMessage(err));
    } finally {
      setInviteBusy(false);
    }
  };
  const addRow = (r: Row) => (
    <li key={r.memberId}>
      <Avatar name={r.name} agent={r.agent} size="sm" /> {r.name} <span className="tw-muted"><bdi dir="ltr">@{r.handle}</bdi>{r.agent && r.title ? ' · ' + r.title : ''}</span>
      <button type="button" title={tx('Add to channel')} disabled={busy !== null} onClick={() => void add(r.memberId)}>
        {busy === r.memberId ? tx('Adding…') : tx('Add')}
      </button>
    </li>
  );
  return (
    <Modal onClose={onClose} label={tx('Channel members')}>
      <header className="tw-modal-head">
        <h2>{tx('Channel members')}</h2>
        <button type="button" className="tw-modal-close" title={tx('Close')} aria-label={tx('Close')} onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <p className="tw-muted">{tx('{n} in this channel', { n: detail.members.length })}</p>
      {error ? <p role="alert">{error}</p> : null}
      <ul className="member-rows">
        {current.map((r) => (
          <li key={r.memberId}>
            <Avatar name={r.name} agent={r.agent} size="sm" /> {r.name} <span className="tw-muted" dir="ltr">@{r.handle}</span>
            {channelAdmin && r.memberId !== me?.memberId ? (
              <button type="button" title={tx('Remove from channel')} onClick={() => void remove(r.memberId)}>
                {tx('Remove')}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
      {people.length > 0 ? (
        <>
          <h3>{tx('People you can add')}</h3>
          <ul className="member-rows">{people.map(addRow)}</ul>
        </>
      ) : null}
      {agents.length > 0 ? (
        <>
          <h3>{tx('Agents you can add')}</h3>
          <ul className="member-rows">{agents.map(addRow)}</ul>
        </>
      ) : null}
      {workspaceAdmin && config?.inviteLinks === true ? (
        <div className="invite-box">
          <p>{tx('A workspace invite link adds them as a member. After they join, add them to this channel here.')}</p>
          {invite ? <input readOnly value={invite} aria-label={tx('Invite link')} onFocus={(e) => e.currentTarget.select()} /> : null}
          <button type="button" className="tw-btn" disabled={inviteBusy} onClick={() => void copyInvite()}>
            {inviteBusy ? tx('Working…') : copied ? tx('Link copied') : invite ? tx('Copy invite link') : tx('Create invite link')}
          </button>
          {copyError ? <p role="alert">{tx("Couldn't copy the link. Select it and copy it yourself.")}</p> : null}
        </div>
      ) : null}
    </Modal>
  );
}

export function PinsDialog({ conversationId, onClose }: { conversationId: string; onClose: () => void }) {
  const tx = useTx();
  const pins = usePins(conversationId);
  const directory = useMemberDirectory();
  const list = pins.data?.pins ?? [];
  const navigate = useNavigate();
  const here = useLocation().pathname;
  // An entry opens its message in this conversation, highlighted, as a search result does.
  const open = (messageId: string) => {
    onClose();
    navigate(here + '?m=' + encodeURIComponent(messageId));
  };
  return (
    <Modal onClose={onClose} label={tx('Pinned messages')}>
      <header className="tw-modal-head">
        <h2>{tx('Pinned messages')}</h2>
        <button type="button" className="tw-modal-close" title={tx('Close')} aria-label={tx('Close pinned messages')} onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </header>
      <p className="tw-muted">{tx('Hover any message and click the pin to keep it here.')}</p>
      {pins.isPending ? (
        <p>{tx('Loading pinned messages…')}</p>
      ) : list.length === 0 ? (
        <p>{tx('Nothing pinned yet. Pin a decision, a link, or a standing rule so it stops drowning in scrollback.')}</p>
      ) : (
        <ul className="pin-rows">
          {list.map((m) => {
            const pinner = m.pinnedBy ? directory.get(m.pinnedBy)?.name : undefined;
            return (
              <li key={m.id}>
                <button type="button" className="pin-entry" onClick={() => open(m.id)}>
                  <strong>{directory.get(m.memberId)?.name ?? tx('Unknown')}</strong>
                  {pinner ? ` · ${tx('pinned by {name}', { name: pinner })}` : ''}
                  <span className="pin-entry-text">{pinText(m.bodyMd)}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Modal>
  );
}
