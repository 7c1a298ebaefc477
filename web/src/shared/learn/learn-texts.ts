// The lesson chrome's texts, apart from the lessons themselves, so the pages' "Learn" button carries them
// without the lessons' code.
import type { LanguageCode } from '../i18n/languages';
import { useLanguage } from '../i18n/hooks';

export type GuideLanguage = 'en' | 'ko';

/** Korean for the Korean page, English for every other language. */
export function guideLanguage(lang: LanguageCode | string): GuideLanguage {
  return lang === 'ko' ? 'ko' : 'en';
}

export const LEARN_TEXTS = {
  en: {
    button: 'Learn',
    buttonTitle: 'Learn with an example',
    head: 'LEARN · {step} / 3',
    example: 'Example',
    tryIt: 'Try it',
    back: 'Back',
    next: 'Next',
    done: 'Got it',
    approvalTag: 'Practice only · not a real request',
    approvalAsk: 'Helper: May I continue reviewing the draft?',
    approve: 'Approve example',
    deny: 'Deny example',
    approved: 'Example approved. A real decision is saved. Ask your bot for follow-up work in a DM or @mention.',
    denied: 'Example denied. Leave a reason on a real request, then DM your bot if you want another approach.',
    boardTag: 'Practice card · your team Board stays as it is',
    boardCard: 'Review the welcome text',
    columns: ['Backlog', 'In progress', 'Done'],
    status: 'Current status: {status}. On the real Board, drag a card to another column.',
  },
  ko: {
    button: '알아보기',
    buttonTitle: '예시로 알아보기',
    head: '알아보기 · {step} / 3',
    example: '예시',
    tryIt: '해 보기',
    back: '이전',
    next: '다음',
    done: '알겠어요',
    approvalTag: '연습용 · 실제 요청이 아닙니다',
    approvalAsk: '도우미: 초안 검토를 계속해도 될까요?',
    approve: '예시 승인',
    deny: '예시 거절',
    approved: '예시를 승인했습니다. 실제 결정은 저장됩니다. 후속 작업은 DM이나 @멘션으로 봇에게 부탁하세요.',
    denied: '예시를 거절했습니다. 실제 요청에는 이유를 남기고, 다른 방법을 원하면 봇에게 DM을 보내세요.',
    boardTag: '연습용 카드 · 팀 보드는 그대로입니다',
    boardCard: '환영 문구 검토',
    columns: ['할 일', '진행 중', '완료'],
    status: '현재 상태: {status}. 실제 보드에서는 카드를 다른 열로 끌어 옮기세요.',
  },
} as const;

export type LearnTexts = (typeof LEARN_TEXTS)[GuideLanguage];

/** The texts of the lesson chrome in the page's language (Korean, else English). */
export function useLearnTexts(): LearnTexts {
  return LEARN_TEXTS[guideLanguage(useLanguage())];
}
