import type { LanguageCode } from '../i18n/languages';
import { t } from '../i18n/translate';

// The reporters' keyed texts that the shared dictionaries do not carry yet:
// English and Korean here, English for the other languages until they do.
const FALLBACK: Record<string, { en: string; ko: string }> = {
  'stats.label': { en: 'Send anonymous usage statistics (optional)', ko: '익명 사용 통계 보내기 (선택)' },
  'stats.hint': {
    en: 'Only installs, login button presses and why a login failed. No chats, no account details. Off by default.',
    ko: '설치, 로그인 버튼 누름, 로그인 실패 이유만 보냅니다. 대화와 계정 정보는 보내지 않습니다. 기본값은 꺼짐입니다.',
  },
  'login.helpTrouble': { en: 'Having trouble signing in?', ko: '로그인에 문제가 있나요?' },
  'login.helpThanks': { en: "Thanks — we'll look into it.", ko: '감사합니다. 살펴보겠습니다.' },
};

export function telemetryText(lang: LanguageCode, key: string): string {
  const text = t(lang, key);
  const fallback = FALLBACK[key];
  if (text !== key || !fallback) return text;
  return lang === 'ko' ? fallback.ko : fallback.en;
}
