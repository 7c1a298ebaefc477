import { Link, Outlet, useNavigate } from 'react-router';
import type { MeAnswer } from '../../../protocol/src/api';
import { signOut } from '../auth/sign-out';
import { useLanguage } from '../i18n/hooks';
import { t } from '../i18n/translate';
import { BrandLockup } from '../ui/brand-lockup';
import { OverflowMenu } from '../ui/overflow-menu';

/**
 * The frame around the signed-in screens: the top bar with the brand and the
 * account menu, and the routed screen below it.
 */
export function FrameLayout({ me }: { me: MeAnswer | null | undefined }) {
  const lang = useLanguage();
  const navigate = useNavigate();
  const handle = me?.user?.handle;
  const name = handle ? '@' + handle : 'me';
  return (
    <div className="shell tw-frame">
      <header className="tw-topbar">
        <Link to="/" aria-label="Tidewren" className="tw-topbar-brand">
          <BrandLockup size={24} />
        </Link>
        <div className="tw-topbar-end">
          {me && !me.spectator ? (
            <OverflowMenu
              title={t(lang, 'ui.accountName', { name })}
              items={[
                { label: t(lang, 'ui.members'), onSelect: () => navigate('/members') },
                { label: t(lang, 'ui.settings'), onSelect: () => navigate('/settings') },
                { label: t(lang, 'ui.billing'), onSelect: () => navigate('/settings/billing') },
                { label: t(lang, 'ui.signOutName', { name }), danger: true, onSelect: () => void signOut() },
              ]}
            >
              <span className="tw-account-name">{name}</span>
            </OverflowMenu>
          ) : null}
        </div>
      </header>
      <main className="tw-content">
        <Outlet />
      </main>
    </div>
  );
}
