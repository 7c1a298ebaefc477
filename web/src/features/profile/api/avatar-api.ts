// The profile photo's calls; each answers with the user record as the server now holds it.
import type { UserAnswer } from '../../../../../protocol/src/account';
import { api } from '../../../shared/api/api-client';

export function uploadAvatar(file: Blob): Promise<UserAnswer> {
  return api.upload<UserAnswer>('/users/me/avatar', file);
}

export function removeAvatar(): Promise<UserAnswer> {
  return api.del<UserAnswer>('/users/me/avatar');
}
