// The viewer's own account: the profile fields and status, and the password.
import type { UserAnswer } from '../../../../../protocol/src/account';
import { api } from '../../../shared/api/api-client';

/** Saves changed profile fields (name, handle, e-mail address). */
export function updateProfile(changes: Record<string, string>): Promise<unknown> {
  return api.patch('/users/me', changes);
}

/** Saves the status (emoji, text, expiry; null clears a field) and answers with the stored user. */
export function updateStatus(body: Record<string, string | null>): Promise<UserAnswer> {
  return api.patch<UserAnswer>('/users/me', body);
}

/** Sets a first password (`current` null: an account without one) or changes the password. */
export function changePassword(current: string | null, next: string): Promise<unknown> {
  return api.post('/auth/change-password', current === null ? { newPassword: next } : { currentPassword: current, newPassword: next });
}
