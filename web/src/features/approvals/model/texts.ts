// The approvals page carries its own English and Korean texts: Korean under the
// Korean UI, English under every other language.
import type { LanguageCode } from '../../../shared/i18n/languages';

const EN = {
  title: 'Approvals',
  pending: '{n} pending',
  intro: 'Review the action a bot is asking for. Your decision and optional note are returned to the bot.',
  loading: 'Loading…',
  failed: 'Could not load approval requests.',
  retry: 'Retry',
  empty: 'Nothing to review. Try the approval example in Learn.',
  bot: 'Bot',
  secretNotice:
    'Manage the bot’s service connections and permissions in Bot workspaces. This page does not pass credentials to a bot. Configure them there and ask the bot again, or deny with a note.',
  openWorkspaces: 'Open bot workspaces',
  details: 'Request details',
  expires: 'Expires: {time}',
  noteLabel: 'Decision note',
  notePlaceholder: 'Optional note to the bot',
  approve: 'Approve',
  deny: 'Deny',
  requests: 'Approval requests',
};

export type ApprovalsTexts = typeof EN;

const KO: ApprovalsTexts = {
  title: '승인',
  pending: '대기 중 {n}건',
  intro: '봇이 요청한 작업을 검토하세요. 결정과 선택 메모는 봇에게 전달됩니다.',
  loading: '불러오는 중…',
  failed: '승인 요청을 불러오지 못했습니다.',
  retry: '다시 시도',
  empty: '검토할 항목이 없습니다. 학습에서 승인 예제를 해 보세요.',
  bot: '봇',
  secretNotice:
    '봇의 서비스 연결과 권한은 봇 워크스페이스에서 관리하세요. 이 페이지는 봇에게 자격 증명을 전달하지 않습니다. 그곳에서 설정한 뒤 봇에게 다시 요청하거나, 메모와 함께 거절하세요.',
  openWorkspaces: '봇 워크스페이스 열기',
  details: '요청 세부 정보',
  expires: '만료: {time}',
  noteLabel: '결정 메모',
  notePlaceholder: '봇에게 남길 메모 (선택)',
  approve: '승인',
  deny: '거절',
  requests: '승인 요청',
};

export function approvalsTexts(lang: LanguageCode): ApprovalsTexts {
  return lang === 'ko' ? KO : EN;
}

export function fill(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}
