import { fail } from '../lib/errors.js';
import { verifyPassword } from '../lib/ids.js';
import { FailureLimiter } from './failure-limiter.js';
import type { UserRow } from './principal.js';

/** Wrong passwords per account within the window, for the password change and account deletion together. */
const PASSWORD_FAIL_LIMIT = 10;
const PASSWORD_FAIL_WINDOW_MS = 10 * 60 * 1000;

/** Checks a signed-in account's own password where it confirms a change, counting misses per account. */
export class PasswordCheck {
  private readonly failures: FailureLimiter;

  constructor(
    private readonly clock: () => number,
    memory: number,
  ) {
    this.failures = new FailureLimiter(PASSWORD_FAIL_LIMIT, PASSWORD_FAIL_WINDOW_MS, memory);
  }

  /** Returns when the password is the account's; otherwise 403 `wrongCode`, and past the limit 429 `rate_limited`. */
  async require(u: UserRow, password: string, wrongCode: string): Promise<void> {
    const now = this.clock();
    if (this.failures.locked(u.id, now)) fail(429, 'rate_limited');
    if (password.length <= 200 && (await verifyPassword(password, u.password_hash))) {
      this.failures.succeeded(u.id);
      return;
    }
    this.failures.failed(u.id, now);
    fail(403, wrongCode);
  }
}
