// The console's URL state and its number, money, time and mail texts (Korean only).
import type { AdminMailRecord } from '../../../../../protocol/src/admin';

export type AdminView = 'overview' | 'teams' | 'users' | 'operations';

export interface AdminParams {
  days: 7 | 30 | 90;
  view: AdminView;
  page: number;
  q: string;
}

export const ADMIN_TABS: readonly (readonly [AdminView, string])[] = [
  ['overview', '사업 현황'],
  ['teams', '고객·팀 사용량'],
  ['users', '가입 고객'],
  ['operations', '결제·알림'],
];

export const SUBSCRIPTION_LABELS: Record<string, string> = {
  active: '구독 중',
  past_due: '결제 연체',
  ended: '구독 종료',
  none: '미구독',
};

export const SEARCH_MAX = 100;

/** The console's whole state from the query string; anything malformed falls back to its default. */
export function readAdminParams(search: URLSearchParams): AdminParams {
  const d = search.get('days');
  const days = d === '7' ? 7 : d === '90' ? 90 : 30;
  const v = search.get('view');
  const view: AdminView = v === 'teams' || v === 'users' || v === 'operations' ? v : 'overview';
  const p = search.get('page') ?? '';
  const page = /^[1-9][0-9]{0,4}$/.test(p) && Number(p) <= 10_000 ? Number(p) : 1;
  const q = Array.from((search.get('q') ?? '').trim()).slice(0, SEARCH_MAX).join('');
  return { days, view, page, q };
}

/** A copy of the query with each given parameter set, or deleted when its value is empty. */
export function changedParams(current: URLSearchParams, change: Record<string, string>): URLSearchParams {
  const next = new URLSearchParams(current);
  for (const [name, value] of Object.entries(change)) {
    if (value === '') next.delete(name);
    else next.set(name, value);
  }
  return next;
}

const finiteOrZero = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? Math.max(0, n) : 0);

export function formatAdminCount(n: unknown): string {
  return new Intl.NumberFormat('ko-KR').format(finiteOrZero(n));
}

const USD = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD' });

export function formatAdminUsd(micro: unknown): string {
  const dollars = finiteOrZero(micro) / 1_000_000;
  if (dollars > 0 && dollars < 0.01) return '<$0.01';
  return USD.format(dollars);
}

const SEOUL = new Intl.DateTimeFormat('ko-KR', { timeZone: 'Asia/Seoul', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

export function formatSeoulTime(text: string | null | undefined): string {
  if (!text) return '—';
  const time = Date.parse(text);
  return Number.isFinite(time) ? SEOUL.format(time) : '—';
}

export function formatShare(part: number, whole: number): string {
  if (!(whole > 0)) return '—';
  return `${Math.min(100, Math.round((finiteOrZero(part) / whole) * 100))}%`;
}

export function mailFailureText(code: string | null | undefined): string {
  if (!code) return '전송 대기';
  if (code === 'recipient_changed') return '관리자 권한 또는 수신 이메일 변경으로 중단';
  if (code === 'delivery_uncertain') return '이전 전송 결과 확인 필요';
  if (code === 'mail_timeout') return '메일 서비스 응답 지연';
  if (code === 'mail_response_invalid') return '메일 서비스 응답 확인 필요';
  if (code.startsWith('mail_http_')) return `메일 서비스 오류 (${code.slice(10)})`;
  return '메일 서비스 연결 실패';
}

export const MAIL_ATTEMPTS = 6;

/** A mail's status badge: sent, needs a look after six attempts, waiting to retry, or waiting. */
export function mailStatus(mail: Pick<AdminMailRecord, 'sentAt' | 'attempts' | 'lastError'>): { text: string; warn: boolean } {
  if (mail.sentAt) return { text: '발송 완료', warn: false };
  if (mail.attempts >= MAIL_ATTEMPTS) return { text: '확인 필요', warn: true };
  if (mail.lastError) return { text: '재시도 대기', warn: true };
  return { text: '대기', warn: true };
}

export interface ChartBar {
  x: number;
  y: number;
  width: number;
  height: number;
  radius: number;
  tooltip: string;
  label: string | null;
}

/** The bars of a daily chart in its 620 × 164 box. */
export function chartBars(days: readonly { date: string; value: number }[]): { bars: ChartBar[]; max: number } {
  const values = days.map((d) => finiteOrZero(d.value));
  const max = Math.max(1, ...values);
  const n = days.length;
  const slot = 600 / Math.max(1, n);
  const every = Math.max(1, Math.ceil(n / 6));
  const bars = days.map((d, i) => {
    const height = (values[i]! / max) * 110;
    return {
      x: 10 + i * slot + 1,
      y: 130 - height,
      width: Math.max(1, slot - 2),
      height,
      radius: Math.min(3, slot / 4),
      tooltip: `${d.date}: ${formatAdminCount(values[i])}`,
      label: i % every === 0 ? d.date.slice(5) : null,
    };
  });
  return { bars, max: Math.max(0, ...values) };
}
