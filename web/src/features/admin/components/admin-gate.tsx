import { ShieldAlert, TriangleAlert } from 'lucide-react';
import { Link } from 'react-router';

/** The console's loading, error and access-refused states. */
export function AdminGate({ state, retry }: { state: 'loading' | 'error' | 'denied'; retry?: () => void }) {
  if (state === 'loading') {
    return (
      <p className="tw-admin-gate tw-muted" role="status">
        운영 현황을 불러오고 있습니다…
      </p>
    );
  }
  if (state === 'error') {
    return (
      <div className="tw-admin-gate" role="alert">
        <TriangleAlert size={22} aria-hidden="true" />
        <h2>운영 현황을 불러올 수 없습니다</h2>
        <p className="tw-muted">서버 연결과 로그인 상태를 확인하고 다시 시도해 주세요.</p>
        {retry ? (
          <button type="button" className="tw-btn" onClick={retry}>
            다시 시도
          </button>
        ) : null}
      </div>
    );
  }
  return (
    <div className="tw-admin-gate">
      <ShieldAlert size={22} aria-hidden="true" />
      <h2>운영 관리자 권한이 필요합니다</h2>
      <p className="tw-muted">이메일 인증을 마친 지정 운영자 계정으로 로그인하세요. 팀 관리자 권한과는 별개입니다.</p>
      <Link to="/login?next=%2Fadmin">로그인</Link>
    </div>
  );
}
