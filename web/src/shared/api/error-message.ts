import { resolvedLanguage } from '../i18n/language-state';
import { phraseTable } from '../i18n/phrase';
import { translateText } from '../i18n/translate';

export const API_ERROR_TEXTS: Record<string, string> = phraseTable({
  email_in_use: 'That email is already registered. Try signing in instead.',
  handle_in_use: 'That handle is taken. Pick another.',
  invalid_handle: 'Handles are 2–40 letters, numbers, dots, dashes.',
  workspace_handle_in_use: 'That workspace handle is taken.',
  invalid_credentials: 'Wrong email or password.',
  unauthenticated: 'Your session has expired. Sign in again.',
  unauthorized: "You don't have permission to do that.",
  guest_read_only: "Guests can read and chat, but can't change that.",
  disabled_in_vellicor_mode: 'That feature is not available on this server.',
  not_a_member: "You aren't a member of that workspace.",
  not_admin: 'Only workspace admins can do that.',
  admin_only: 'Only workspace admins can do that.',
  email_not_verified: 'Verify your account email before joining with a shared link.',
  email_managed_by_vellicor: "Your email is managed by your sign-in provider and can't be changed here.",
  invite_links_disabled: 'Share links are not enabled on this server.',
  no_workspace_selected: 'Pick a workspace first.',
  no_workspace: "You aren't in a workspace yet.",
  already_accepted: 'That invite has already been used.',
  already_member: 'Someone with that email is already in this team.',
  invite_expired: 'That invite has expired. Ask a workspace admin for a new one.',
  invite_email_mismatch: 'Sign in with, or enter, the email address this invite was sent to.',
  not_found: 'Not found.',
  validation: 'Some fields are missing or invalid.',
});

export const WORKSPACE_ERROR_TEXTS: Record<string, string> = phraseTable({
  last_admin: "You can't remove or demote the last admin.",
  admin_only: 'Only admins can do that.',
  member_not_found: "That member isn't in this workspace.",
  already_accepted: 'That invite was already accepted.',
  invite_expired: 'That invite has expired.',
  email_in_use: 'That email is already taken.',
  handle_in_use: 'That handle is already taken.',
  invalid_handle: 'Handles are 2–40 letters, numbers, dots, dashes.',
  wrong_password: 'Current password is incorrect.',
  resend_too_soon: 'That invite was just sent — wait a minute before sending it again.',
});

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** An error (or any value) as the sentence the screens show; unknown codes are never shown raw. */
export function errorMessage(error: unknown): string {
  const lang = resolvedLanguage();
  if (error === null || error === undefined) return translateText(lang, 'Something went wrong.');
  const code = error instanceof Error ? error.message : String(error);
  if (own(API_ERROR_TEXTS, code)) return translateText(lang, API_ERROR_TEXTS[code]!);
  if (code.startsWith('http_')) return translateText(lang, 'Server error ({status}). Try again.', { status: code.slice(5) });
  return translateText(lang, 'Something went wrong. Try again.');
}

export function workspaceErrorMessage(code: string): string {
  if (own(WORKSPACE_ERROR_TEXTS, code)) return translateText(resolvedLanguage(), WORKSPACE_ERROR_TEXTS[code]!);
  return errorMessage(new Error(code));
}
