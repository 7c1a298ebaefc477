// The route element of "/admin": the console's own chunk, fetched on the first
// visit, given the main chunk's reads, user record and brand.
import { lazy, Suspense } from 'react';
import { useMe } from '../../shared/session/session-queries';
import { BrandLockup } from '../../shared/ui/brand-lockup';
import { ADMIN_QUERIES } from './api/admin-api';
import './components/admin.css';

const AdminConsole = lazy(() => import('./components/admin-console'));

export function AdminRoute() {
  return (
    <Suspense
      fallback={
        <div className="tw-fullscreen tw-muted" role="status" lang="ko">
          운영 관리를 불러오고 있습니다…
        </div>
      }
    >
      <AdminConsole queries={ADMIN_QUERIES} useMe={useMe} brand={<BrandLockup size={28} />} />
    </Suspense>
  );
}
