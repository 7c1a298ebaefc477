import type { ReactNode } from 'react';
import { LanguagePicker } from '../i18n/language-picker';
import { BrandLockup } from './brand-lockup';

/**
 * The frame of every page shown before there is a session (sign-in, sign-up, password reset, invitations,
 * a new team): the logo and the language picker above one card, and what the page puts below the card.
 */
export function SignedOutFrame({ children, below }: { children: ReactNode; below?: ReactNode }) {
  return (
    <div className="tw-login">
      <header className="tw-login-head">
        <BrandLockup size={24} />
        <LanguagePicker compact />
      </header>
      <main className="tw-login-card">{children}</main>
      {below}
    </div>
  );
}
