import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { MISSION_MAX } from '../../../../protocol/src/account';
import type { WorkspaceEntry } from '../../../../protocol/src/api';
import { workspaceErrorMessage } from '../../shared/api/error-message';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import { meQueryOptions } from '../../shared/session/session-queries';
import { profileLocale } from '../../shared/status/status-model';
import { useMembers } from '../../shared/member-directory/members-query';
import {
  invitesQueryOptions,
  removeWorkspaceMember,
  resendInvite,
  revokeInvite,
  setWorkspaceRole,
  updateWorkspace,
  workspaceMembersQueryOptions,
} from './api/workspace-api';

const codeOf = (err: unknown) => (err instanceof Error ? err.message : '');

/** The mission every agent of the team inherits; admins edit it. */
export function MissionSection({ workspace }: { workspace: WorkspaceEntry }) {
  const tx = useTx();
  const client = useQueryClient();
  const id = useId();
  const admin = workspace.role === 'admin';
  const stored = workspace.mission ?? '';
  const [text, setText] = useState(stored);
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setText(stored), [workspace.id, stored]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!admin || text === stored || busy) return;
    setBusy(true);
    setError(null);
    try {
      await updateWorkspace(workspace.id, { mission: text });
      await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
      setSaved(true);
    } catch (err) {
      setError(workspaceErrorMessage(codeOf(err)));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="st-section" aria-labelledby={id}>
      <h2 id={id}>{tx('Workspace mission')}</h2>
      <p className="tw-muted">
        {tx('Inherited by every agent in')} <strong>{workspace.name}</strong>
        {tx(
          '. Tell them what you build, who the product serves, and any name disambiguations they should know. Agents inherit this automatically — no per-agent repetition needed.',
        )}
      </p>
      <form className="st-stack" onSubmit={(e) => void save(e)}>
        <textarea
          className="st-textarea"
          aria-label={tx('Workspace mission')}
          maxLength={MISSION_MAX}
          readOnly={!admin}
          rows={5}
          placeholder={
            admin
              ? tx("e.g. We build Tidewren, a chat workspace where humans and AI agents collaborate as teammates. Explain your team's product, customers and goals here.")
              : tx('Only workspace admins can edit the mission.')
          }
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setSaved(false);
          }}
        />
        <span className="tw-small tw-muted">
          {text.length}/{MISSION_MAX}
        </span>
        {error ? (
          <p className="tw-alert" role="alert">
            {error}
          </p>
        ) : null}
        {admin ? (
          <div className="tw-row">
            <button type="submit" className="tw-btn tw-btn-primary" disabled={text === stored || busy}>
              {busy ? tx('Saving…') : tx('Save mission')}
            </button>
            {saved && text === stored ? (
              <span className="tw-ok" role="status">
                {tx('Saved.')}
              </span>
            ) : null}
          </div>
        ) : null}
      </form>
    </section>
  );
}

/**
 * A budget field's value: null when empty (unlimited), the number otherwise
 * (NaN when it is not one). A number field reports text it cannot read as an
 * empty value with `badInput` set: that is no amount, not an emptied field.
 */
export function budgetValue(text: string, badInput = false): number | null {
  if (badInput) return Number.NaN;
  const trimmed = text.trim();
  return trimmed === '' ? null : Number(trimmed);
}

/** The team's monthly cap on estimated agent spend, in dollars; empty is unlimited. */
export function AgentBudgetSection({ workspace }: { workspace: WorkspaceEntry }) {
  const tx = useTx();
  const client = useQueryClient();
  const id = useId();
  const fieldId = useId();
  const admin = workspace.role === 'admin';
  const stored = workspace.budgetUsdMonth ?? null;
  const [text, setText] = useState(stored === null ? '' : String(stored));
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Whether the field holds text it cannot read as a number (its value then reads as empty).
  const [unreadable, setUnreadable] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setText(stored === null ? '' : String(stored));
    setUnreadable(false);
  }, [workspace.id, stored]);

  const value = budgetValue(text, unreadable);
  const dirty = !(value === stored || (value !== null && stored !== null && Object.is(value, stored)));

  const edited = (input: HTMLInputElement) => {
    setText(input.value);
    setUnreadable(input.validity.badInput);
    setSaved(false);
    setError(null);
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    // Read the field itself at the moment of saving: typing that keeps its value empty raises no change event.
    const current = field.current ? budgetValue(field.current.value, field.current.validity.badInput) : value;
    if (!admin || busy || !(dirty || Number.isNaN(current))) return;
    if (current !== null && !(Number.isFinite(current) && current >= 0)) {
      setError(tx('Enter a dollar amount, or leave empty for unlimited.'));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await updateWorkspace(workspace.id, { budgetUsdMonth: current });
      await client.invalidateQueries({ queryKey: meQueryOptions().queryKey });
      setSaved(true);
    } catch (err) {
      setError(workspaceErrorMessage(codeOf(err)));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="st-section" aria-labelledby={id}>
      <h2 id={id}>{tx('Monthly agent budget')}</h2>
      <p className="tw-muted">
        {tx(
          "A workspace-wide cap on estimated agent spend. When it's reached, all agent runs pause until you raise it or a new month starts. Per-agent caps live on each agent's page.",
        )}
      </p>
      {/* The amount is checked here, with the page's own sentence, not the browser's. */}
      <form className="tw-row st-wrap" noValidate onSubmit={(e) => void save(e)}>
        <label htmlFor={fieldId}>$</label>
        <input
          id={fieldId}
          className="st-number"
          type="number"
          min={0}
          step={1}
          aria-label={tx('Monthly agent budget')}
          placeholder={tx('Unlimited')}
          readOnly={!admin}
          ref={field}
          value={text}
          onChange={(e) => edited(e.currentTarget)}
          // Also on every keystroke that leaves the value empty, which raises no change.
          onInput={(e) => edited(e.currentTarget)}
        />
        <span>{tx('/ month')}</span>
        {admin ? (
          <button type="submit" className="tw-btn" disabled={!dirty || busy}>
            {busy ? tx('Saving…') : tx('Save budget')}
          </button>
        ) : null}
        {saved && !dirty ? (
          <span className="tw-ok" role="status">
            {tx('Saved.')}
          </span>
        ) : null}
      </form>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
    </section>
  );
}

async function copyText(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard?.writeText) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** Members with their roles, and the pending e-mail invitations: for admins. */
export function WorkspaceMembersAdmin({ workspaceId, userId, confirm = (q) => window.confirm(q) }: { workspaceId: string; userId: string; confirm?: (q: string) => boolean }) {
  const tx = useTx();
  const lang = useLanguage();
  const client = useQueryClient();
  const id = useId();
  const members = useQuery(workspaceMembersQueryOptions(workspaceId));
  const invites = useQuery(invitesQueryOptions());
  const people = useMembers().data?.humans ?? [];
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ text: string; url?: string } | null>(null);

  const day = (iso: string) => {
    const ms = Date.parse(iso);
    return Number.isFinite(ms) ? new Intl.DateTimeFormat(profileLocale(lang), { dateStyle: 'medium' }).format(ms) : iso;
  };

  const run = async (row: string, action: () => Promise<void>) => {
    if (busy !== null) return;
    setBusy(row);
    setError(null);
    setNotice(null);
    try {
      await action();
    } catch (err) {
      setError(workspaceErrorMessage(codeOf(err)));
    } finally {
      setBusy(null);
    }
  };
  const refreshMembers = () => client.invalidateQueries({ queryKey: workspaceMembersQueryOptions(workspaceId).queryKey });
  const refreshInvites = () => client.invalidateQueries({ queryKey: invitesQueryOptions().queryKey });
  const now = Date.now();

  return (
    <section className="st-section" aria-labelledby={id}>
      <h2 id={id}>{tx('Members & access')}</h2>
      <p className="tw-muted">{tx("Manage who's in this workspace and their role. Admins can invite, promote, and remove.")}</p>
      {error ? (
        <p className="tw-alert" role="alert">
          {error}
        </p>
      ) : null}
      {notice ? (
        <p className="tw-small" role="status">
          {notice.text}
          {notice.url ? <span className="st-url">{notice.url}</span> : null}
        </p>
      ) : null}
      {(members.data?.members ?? []).length === 0 ? (
        <p className="tw-muted">{tx('No members loaded.')}</p>
      ) : (
        <ul className="st-list">
          {members.data!.members.map((m) => {
            const person = people.find((p) => p.id === m.userId);
            const name = person?.name ?? m.userId;
            const own = m.userId === userId;
            return (
              <li key={m.userId} className="st-list-row">
                <span>
                  {name}
                  {own ? ' ' + tx('(you)') : ''} <span className="tw-muted"><bdi dir="ltr">@{person?.handle ?? m.userId}</bdi> · {m.role === 'admin' || m.role === 'member' || m.role === 'guest' ? tx(m.role) : m.role}</span>
                </span>
                <span className="tw-row">
                  <select
                    className="tw-select"
                    title={tx('Change role')}
                    aria-label={tx('Change role: {name}', { name })}
                    disabled={busy !== null || m.role === 'guest'}
                    value={m.role}
                    onChange={(e) =>
                      void run(m.userId, async () => {
                        await setWorkspaceRole(workspaceId, m.userId, e.target.value);
                        await refreshMembers();
                      })
                    }
                  >
                    <option value="admin">{tx('admin')}</option>
                    <option value="member">{tx('member')}</option>
                    {m.role === 'guest' ? <option value="guest">{tx('guest')}</option> : null}
                  </select>
                  {!own ? (
                    <button
                      type="button"
                      className="tw-btn"
                      title={tx('Remove from workspace')}
                      aria-label={tx('Remove from workspace: {name}', { name })}
                      disabled={busy !== null}
                      onClick={() => {
                        if (!confirm(tx('Remove {name} from the workspace? They lose all access here.', { name: person?.name ?? tx('this member') }))) return;
                        void run(m.userId, async () => {
                          await removeWorkspaceMember(workspaceId, m.userId);
                          await refreshMembers();
                        });
                      }}
                    >
                      <span aria-hidden="true">✕</span>
                    </button>
                  ) : null}
                </span>
              </li>
            );
          })}
        </ul>
      )}
      <h3>{tx('Pending invites')}</h3>
      {(invites.data?.invites ?? []).length === 0 ? (
        <p className="tw-muted">{tx('No outstanding invites. Invite teammates from the Members page.')}</p>
      ) : (
        <ul className="st-list">
          {invites.data!.invites.map((inv) => (
            <li key={inv.id} className="st-list-row">
              <span>
                {inv.email}{' '}
                <span className="tw-small tw-muted">
                  {tx('invited')} {day(inv.createdAt)} · {Date.parse(inv.expiresAt) > now ? tx('expires {date}', { date: day(inv.expiresAt) }) : tx('expired')}
                </span>
              </span>
              <span className="tw-row">
                <button
                  type="button"
                  className="tw-btn"
                  title={tx('Send the invite mail again')}
                  aria-label={tx('Send the invite mail again: {email}', { email: inv.email })}
                  disabled={busy !== null}
                  onClick={() =>
                    void run(inv.id, async () => {
                      const answer = await resendInvite(inv.id);
                      await refreshInvites();
                      if (answer.emailSent) setNotice({ text: tx('Sent the invite to {email} again.', { email: inv.email }) });
                      else if (await copyText(answer.inviteUrl)) setNotice({ text: tx('The mail could not be sent — the invite link was copied instead.') });
                      else setNotice({ text: tx('The mail could not be sent. Share this link yourself: '), url: answer.inviteUrl });
                    })
                  }
                >
                  <span aria-hidden="true">↻</span>
                </button>
                <button
                  type="button"
                  className="tw-btn"
                  title={tx('Revoke invite')}
                  aria-label={tx('Revoke invite: {email}', { email: inv.email })}
                  disabled={busy !== null}
                  onClick={() => {
                    if (!confirm(tx('Revoke this invite? The link will stop working.'))) return;
                    void run(inv.id, async () => {
                      await revokeInvite(inv.id);
                      await refreshInvites();
                    });
                  }}
                >
                  <span aria-hidden="true">✕</span>
                </button>
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
