// A page's lesson: what the page is for, an example, and a harmless practice.
import { useState, type RefObject } from 'react';
import { useLanguage } from '../i18n/hooks';
import { Modal } from '../ui/modal';
import { GUIDE_PROMPTS, PAGE_GUIDES, type GuideDemo, type GuideKey } from './guides';
import { guideLanguage, LEARN_TEXTS, type LearnTexts } from './learn-texts';
import { LearnPractice } from './learn-practice';
import './learn.css';

const fill = (text: string, name: string, value: string) => text.replace('{' + name + '}', value);

function ApprovalDemo({ text }: { text: LearnTexts }) {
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

function BoardDemo({ text }: { text: LearnTexts }) {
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

function Demo({ demo, text }: { demo: GuideDemo; text: LearnTexts }) {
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
  const text = LEARN_TEXTS[lang];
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

