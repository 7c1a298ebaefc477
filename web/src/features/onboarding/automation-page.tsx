// "/automation": three example requests, each handed to one of the viewer's own bots in its DM.
// Its texts are built in (Korean for the Korean UI, English otherwise); the notes-to-to-dos request is
// the learn guides' own, so both screens prepare the same words.
import { useLanguage } from '../../shared/i18n/hooks';
import { GUIDE_PROMPTS } from '../../shared/learn/guides';
import { LearnButton } from '../../shared/learn/learn-button';
import { LearnPractice } from '../../shared/learn/learn-practice';
import './onboarding.css';

interface Example {
  title: string;
  prompt: string;
}

const TEXTS: Record<'en' | 'ko', { title: string; heading: string; intro: string; examples: readonly Example[] }> = {
  en: {
    title: 'Bot tasks',
    heading: 'Start with a small request',
    intro: 'Try an example with your workspace bot. Review it in the DM, send it, then refine the answer.',
    examples: [
      { title: 'Notes to to-dos', prompt: GUIDE_PROMPTS.notesToTodos.en },
      {
        title: 'Plan a small task',
        prompt:
          'Suggest three small tasks and a completion check for each to prepare a team welcome guide. Only suggest a plan; do not create cards or start work yet.',
      },
      {
        title: 'Improve a message',
        prompt:
          'Make this team announcement short and friendly: Please post a progress update by Friday at 3 pm, including anything you are blocked on.',
      },
    ],
  },
  ko: {
    title: '봇 작업',
    heading: '작은 요청부터 시작하세요',
    intro: '워크스페이스 봇으로 예시를 해 보세요. DM에서 내용을 확인하고 보낸 뒤, 받은 답을 다듬어 보세요.',
    examples: [
      { title: '메모를 할 일로', prompt: GUIDE_PROMPTS.notesToTodos.ko },
      {
        title: '작은 작업 계획하기',
        prompt:
          '팀 환영 안내서를 준비하기 위한 작은 작업 세 개와 각 작업의 완료 확인 방법을 제안해 주세요. 계획만 제안하고, 카드를 만들거나 작업을 시작하지는 마세요.',
      },
      {
        title: '메시지 다듬기',
        prompt: '이 팀 공지를 짧고 친근하게 바꿔 주세요: 금요일 오후 3시까지 막힌 부분을 포함해 진행 상황을 올려 주세요.',
      },
    ],
  },
};

export function AutomationPage() {
  const text = useLanguage() === 'ko' ? TEXTS.ko : TEXTS.en;
  return (
    <section className="tw-screen onb-page" aria-labelledby="automation-title">
      <header className="onb-page-head">
        <h1 id="automation-title">{text.title}</h1>
        <LearnButton page="automation" />
      </header>
      <h2>{text.heading}</h2>
      <p className="tw-muted">{text.intro}</p>
      <ul className="onb-examples">
        {text.examples.map((example, index) => (
          <li key={index} className="onb-example">
            <h3>{example.title}</h3>
            <blockquote>{example.prompt}</blockquote>
            <LearnPractice prompt={example.prompt} />
          </li>
        ))}
      </ul>
    </section>
  );
}
