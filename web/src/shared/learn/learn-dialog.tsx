// A page's lesson: what the page is for, an example, and a harmless practice.
import { useRef, useState, type RefObject } from 'react';
import { useLanguage } from '../i18n/hooks';
import { Modal } from '../ui/modal';
import { GUIDE_PROMPTS, guideLanguage, PAGE_GUIDES, type GuideDemo, type GuideKey, type GuideLanguage } from './guides';
import { LearnPractice } from './learn-practice';
import './learn.css';

const TEXTS = {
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

type Texts = (typeof TEXTS)[GuideLanguage];

const fill = (text: string, name: string, value: string) => text.replace('{' + name + '}', value);

/** The texts of the lesson chrome in the page's language (Korean, else English). */
export function useLearnTexts(): Texts {
  return TEXTS[guideLanguage(useLanguage())];
}

function ApprovalDemo({ text }: { text: Texts }) {
  const [answer, setAnswer] = useState<'approved' | 'denied' | null>(null);
  return (
    <div className="learn-demo">
      <p className="learn-tag">{text.approvalTag}</p>
      <p>{text.approvalAsk}</p>
      <div className="tw-row">
        <button type="button" className="tw-btn tw-btn-primary" onClick={() => setAnswer('approved')}>
          {text.approve}
        </button>
        <button type="button" className="tw-btn" onClick={() => setAnswer('denied')}>
          {text.deny}
        </button>
      </div>
      <p role="status">{answer === 'approved' ? text.approved : answer === 'denied' ? text.denied : ''}</p>
    </div>
  );
}

function BoardDemo({ text }: { text: Texts }) {
  const [column, setColumn] = useState(0);
  return (
    <div className="learn-demo">
      <p className="learn-tag">{text.boardTag}</p>
      <p className="learn-card">{text.boardCard}</p>
      <div className="tw-row" role="group" aria-label={text.boardCard}>
        {text.columns.map((name, i) => (
          <button key={name} type="button" className={i === column ? 'tw-btn tw-btn-primary' : 'tw-btn'} aria-pressed={i === column} onClick={() => setColumn(i)}>
            {name}
          </button>
        ))}
      </div>
      <p role="status">{fill(text.status, 'status', text.columns[column]!)}</p>
    </div>
  );
}

function Demo({ demo, text }: { demo: GuideDemo; text: Texts }) {
  return demo === 'approval' ? <ApprovalDemo text={text} /> : <BoardDemo text={text} />;
}

export interface LearnDialogProps {
  page: GuideKey;
  onClose: () => void;
  /** Where focus goes when the lesson closes (the button that opened it). */
  returnFocus?: RefObject<HTMLElement | null>;
}

/** The three-step lesson of one page; it starts at step 1 each time it is mounted. */
export function LearnDialog({ page, onClose, returnFocus }: LearnDialogProps) {
  const lang = guideLanguage(useLanguage());
  const text = TEXTS[lang];
  const guide = PAGE_GUIDES[page];
  const g = guide[lang];
  const prompt = guide.prompt ? GUIDE_PROMPTS[guide.prompt][lang] : null;
  const [step, setStep] = useState(1);
  return (
    <Modal onClose={onClose} label={g.title} className="learn-dialog" finalFocus={returnFocus ?? true}>
      <p className="learn-head">{fill(text.head, 'step', String(step))}</p>
      <h2 className="learn-title">{g.title}</h2>
      {step === 1 ? (
        <div>
          <p>{g.purpose}</p>
          <ol className="learn-steps">
            {g.steps.map((s) => (
              <li key={s}>{s}</li>
            ))}
          </ol>
        </div>
      ) : step === 2 ? (
        <div>
          <h3>{text.example}</h3>
          <p>{g.example}</p>
          {prompt ? <blockquote className="learn-quote">{prompt}</blockquote> : null}
          <p>{g.result}</p>
        </div>
      ) : (
        <div>
          <h3>{text.tryIt}</h3>
          {guide.demo ? (
            <Demo demo={guide.demo} text={text} />
          ) : prompt ? (
            <LearnPractice prompt={prompt} />
          ) : (
            <p>
              {g.steps[0]} {g.result}
            </p>
          )}
        </div>
      )}
      <footer className="learn-foot tw-row">
        <button type="button" className="tw-btn" disabled={step === 1} onClick={() => setStep((s) => Math.max(1, s - 1))}>
          {text.back}
        </button>
        {step < 3 ? (
          <button type="button" className="tw-btn tw-btn-primary" onClick={() => setStep((s) => s + 1)}>
            {text.next}
          </button>
        ) : (
          <button type="button" className="tw-btn tw-btn-primary" onClick={onClose}>
            {text.done}
          </button>
        )}
      </footer>
    </Modal>
  );
}

/** The page header's "Learn" button; its lesson opens over the page and gives focus back when it closes. */
export function LearnButton({ page }: { page: GuideKey }) {
  const text = useLearnTexts();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button ref={button} type="button" className="tw-btn learn-button" title={text.buttonTitle} onClick={() => setOpen(true)}>
        {text.button}
      </button>
      {open ? <LearnDialog page={page} returnFocus={button} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
