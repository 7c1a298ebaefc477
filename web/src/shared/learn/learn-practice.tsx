// Hands a prepared prompt to one of the viewer's own bots: its direct conversation opens with the text ready.
import { useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { useLanguage } from '../i18n/hooks';
import { useMe } from '../session/session-queries';
import { canManageBots } from '../session/roles';
import { practiceBots, useLinkedBots } from './linked-bots';

const TEXTS = {
  en: {
    readOnly: 'You can read the lesson. Practicing with a bot requires write access to this team.',
    loading: 'Loading your bots…',
    failed: 'Could not load your bots.',
    retry: 'Retry',
    none: 'You have no linked bots in this team yet. Link one, then return to this lesson.',
    link: 'Link my bot',
    myBot: 'My bot',
    go: 'Try with my bot',
    note: 'This prepares an example in the DM. Review and send it to get a reply; normal bot usage applies.',
  },
  ko: {
    readOnly: '레슨은 읽을 수 있습니다. 봇으로 연습하려면 이 팀의 쓰기 권한이 필요합니다.',
    loading: '내 봇을 불러오는 중…',
    failed: '봇을 불러오지 못했습니다.',
    retry: '다시 시도',
    none: '이 팀에 연결된 봇이 아직 없습니다. 봇을 연결한 뒤 이 레슨으로 돌아오세요.',
    link: '내 봇 연결',
    myBot: '내 봇',
    go: '내 봇으로 해보기',
    note: 'DM에 예시를 준비합니다. 검토 후 보내면 답을 받을 수 있으며, 일반 봇 사용량이 적용됩니다.',
  },
} as const;

export function LearnPractice({ prompt }: { prompt: string }) {
  const lang = useLanguage();
  const text = lang === 'ko' ? TEXTS.ko : TEXTS.en;
  const me = useMe().data ?? null;
  const navigate = useNavigate();
  const allowed = canManageBots(me);
  const bots = useLinkedBots(allowed ? me : null);
  const candidates = practiceBots(bots.data?.items);
  const [chosen, setChosen] = useState<string | null>(null);
  if (!allowed) return <p className="tw-muted">{text.readOnly}</p>;
  if (bots.isPending) return <p className="tw-muted">{text.loading}</p>;
  if (bots.isError)
    return (
      <p>
        {text.failed}{' '}
        <button type="button" className="tw-btn" onClick={() => void bots.refetch()}>
          {text.retry}
        </button>
      </p>
    );
  if (candidates.length === 0)
    return (
      <p>
        {text.none} <Link to="/bots?invite=1">{text.link}</Link>
      </p>
    );
  const bot = candidates.find((b) => b.memberId === chosen) ?? candidates[0]!;
  const refreshing = bots.isFetching;
  const go = () => {
    if (!me?.workspaceId || bots.isError || refreshing) return;
    navigate('/d/' + bot.memberId, {
      state: { learn: { id: crypto.randomUUID(), text: prompt, userId: me.user.id, workspaceId: me.workspaceId, memberId: bot.memberId } },
    });
  };
  return (
    <div className="learn-practice">
      <label>
        {text.myBot}{' '}
        <select className="tw-select" value={bot.memberId} onChange={(e) => setChosen(e.target.value)}>
          {candidates.map((b) => (
            <option key={b.memberId} value={b.memberId}>{`${b.name} (@${b.handle})`}</option>
          ))}
        </select>
      </label>{' '}
      <button type="button" className="tw-btn tw-btn-primary" disabled={refreshing} onClick={go}>
        {text.go}
      </button>
      <p className="tw-muted">{text.note}</p>
    </div>
  );
}
