import { beforeEach, describe, expect, it } from 'vitest';
import { txTable } from '../i18n/dictionaries';
import { resetLanguageStateForTesting, setLanguagePreference } from '../i18n/language-state';
import { ApiError } from './api-client';
import { errorMessage, workspaceErrorMessage } from './error-message';

beforeEach(() => {
  localStorage.clear();
  resetLanguageStateForTesting();
  setLanguagePreference('en');
});

describe('errorMessage', () => {
  it.each([
    [new ApiError('invalid_credentials', 400, {}), 'Wrong email or password.'],
    [new ApiError('http_502', 502, {}), 'Server error (502). Try again.'],
    [new ApiError('some_new_code', 400, {}), 'Something went wrong. Try again.'],
    [new Error('constructor'), 'Something went wrong. Try again.'],
    ['__proto__', 'Something went wrong. Try again.'],
    ['not_found', 'Not found.'],
    // An invitation to an address already in the team, and a sign-up with a handle such as "h x".
    [new ApiError('already_member', 409, {}), 'Someone with that email is already in this team.'],
    [new ApiError('invalid_handle', 400, {}), 'Handles are 2–40 letters, numbers, dots, dashes.'],
    [null, 'Something went wrong.'],
    [undefined, 'Something went wrong.'],
  ])('%s', (error, sentence) => {
    expect(errorMessage(error)).toBe(sentence);
  });

  it('goes through the phrase translation of the current language', () => {
    txTable.de.set('Wrong email or password.', 'Falsche E-Mail oder falsches Passwort.');
    txTable.de.set('Server error ({status}). Try again.', 'Serverfehler ({status}).');
    setLanguagePreference('de');
    expect(errorMessage(new Error('invalid_credentials'))).toBe('Falsche E-Mail oder falsches Passwort.');
    expect(errorMessage(new Error('http_503'))).toBe('Serverfehler (503).');
    txTable.de.clear();
  });
});

describe('workspaceErrorMessage', () => {
  it.each([
    ['last_admin', "You can't remove or demote the last admin."],
    ['admin_only', 'Only admins can do that.'],
    ['invalid_credentials', 'Wrong email or password.'],
    ['http_500', 'Server error (500). Try again.'],
    ['hasOwnProperty', 'Something went wrong. Try again.'],
  ])('%s', (code, sentence) => {
    expect(workspaceErrorMessage(code)).toBe(sentence);
  });
});
