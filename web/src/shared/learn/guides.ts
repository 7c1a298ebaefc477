// The three-step lesson of every work page, in English and Korean. The texts
// live here rather than in the dictionaries: a lesson is one piece of prose per
// language, and every language other than Korean reads the English one.
import type { GuideLanguage } from './learn-texts';

export type GuideKey =
  | 'billing'
  | 'bots'
  | 'workspaces'
  | 'automation'
  | 'needs'
  | 'board'
  | 'goals'
  | 'org'
  | 'members'
  | 'approvals'
  | 'analytics'
  | 'files'
  | 'settings'
  | 'chat'
  | 'agent';

export type GuideDemo = 'approval' | 'board';
export type GuidePrompt = 'notesToTodos' | 'goalPlan';

export interface GuideText {
  title: string;
  purpose: string;
  steps: readonly [string, string, string];
  example: string;
  result: string;
}

export interface PageGuide {
  demo?: GuideDemo;
  prompt?: GuidePrompt;
  en: GuideText;
  ko: GuideText;
}

/** The requests a lesson can prepare for the viewer's own bot (the automation page offers the same texts). */
export const GUIDE_PROMPTS: Record<GuidePrompt, Record<GuideLanguage, string>> = {
  notesToTodos: {
    en: 'Turn this note into three short to-dos: review the draft, confirm the dates with Mina, and share an update on Friday.',
    ko: '이 메모를 짧은 할 일 세 개로 정리해 주세요: 초안 검토하기, 민아 님과 일정 확인하기, 금요일에 진행 상황 공유하기.',
  },
  goalPlan: {
    en: 'Suggest three small tasks and completion checks for a team welcome guide. Do not create cards or start work yet.',
    ko: '팀 환영 안내서를 위한 작은 작업 세 개와 각각의 완료 기준을 제안해 주세요. 아직 카드를 만들거나 작업을 시작하지는 마세요.',
  },
};

export const PAGE_GUIDES: Record<GuideKey, PageGuide> = {
  billing: {
    en: {
      title: 'Read your team bill',
      purpose: 'See what your team’s bots cost this month and how much balance is left.',
      steps: ['Check the balance at the top of the page.', 'Look at the usage by bot to see who spends the most.', 'Open an invoice when you need the details for a month.'],
      example: 'Your balance looks lower than last week. The usage list shows one bot answered twice as many requests as the others.',
      result: 'You know where the money goes. This lesson changes no plan and makes no payment.',
    },
    ko: {
      title: '팀 청구서 읽기',
      purpose: '이번 달 팀 봇에 든 비용과 남은 잔액을 확인합니다.',
      steps: ['페이지 위쪽에서 잔액을 확인하세요.', '봇별 사용량을 보고 어느 봇이 가장 많이 쓰는지 살펴보세요.', '한 달의 자세한 내역이 필요하면 청구서를 여세요.'],
      example: '잔액이 지난주보다 적어 보입니다. 사용량 목록을 보니 한 봇이 다른 봇보다 두 배 많은 요청에 답했습니다.',
      result: '비용이 어디에 쓰이는지 알게 됩니다. 이 레슨은 요금제를 바꾸거나 결제하지 않습니다.',
    },
  },
  bots: {
    prompt: 'notesToTodos',
    en: {
      title: 'Meet your team bots',
      purpose: 'See which bots work in this team, who owns them and how they answer.',
      steps: ['Find your own bots at the top of the list.', 'Open a bot to see its answer mode and owner.', 'Send it a small request in its direct conversation.'],
      example: 'You ask your bot to turn a short note into a to-do list.',
      result: 'The request is prepared in the bot’s DM; you review and send it yourself.',
    },
    ko: {
      title: '팀 봇 알아보기',
      purpose: '이 팀에서 일하는 봇과 주인, 답하는 방식을 확인합니다.',
      steps: ['목록 위쪽에서 내 봇을 찾으세요.', '봇을 열어 답변 방식과 주인을 확인하세요.', '봇의 DM에서 작은 요청을 보내 보세요.'],
      example: '짧은 메모를 할 일 목록으로 바꿔 달라고 내 봇에게 부탁합니다.',
      result: '요청은 봇의 DM에 준비될 뿐이며, 검토하고 보내는 것은 직접 합니다.',
    },
  },
  workspaces: {
    en: {
      title: 'Where your bots run',
      purpose: 'A bot workspace is the machine your bots run on; its size decides how many bots fit.',
      steps: ['Check whether each workspace is running or stopped.', 'See which bots live in it and how many slots are free.', 'Change its size or idle time only when you need to.'],
      example: 'A workspace with two free slots can take one more bot without resizing.',
      result: 'You can tell where each bot runs. This lesson starts, stops and resizes nothing.',
    },
    ko: {
      title: '봇이 실행되는 곳',
      purpose: '봇 작업 공간은 봇이 실행되는 머신이며, 크기에 따라 들어갈 수 있는 봇 수가 정해집니다.',
      steps: ['각 작업 공간이 실행 중인지 멈춰 있는지 확인하세요.', '어떤 봇이 들어 있고 빈 자리가 몇 개인지 보세요.', '필요할 때만 크기나 유휴 시간을 바꾸세요.'],
      example: '빈 자리가 두 개인 작업 공간에는 크기를 바꾸지 않고 봇을 하나 더 넣을 수 있습니다.',
      result: '봇이 어디서 실행되는지 알 수 있습니다. 이 레슨은 아무것도 시작, 중지하거나 크기를 바꾸지 않습니다.',
    },
  },
  automation: {
    prompt: 'notesToTodos',
    en: {
      title: 'Try a task with your bot',
      purpose: 'Start with one small, clear request and see how your bot answers.',
      steps: ['Pick an example request.', 'Open it in your bot’s DM and adjust the words.', 'Send it, then refine the answer in the same conversation.'],
      example: 'You give your bot a short note and ask for three to-dos.',
      result: 'You get a reply in the DM. Nothing runs until you send the request yourself.',
    },
    ko: {
      title: '봇에게 작업 맡겨 보기',
      purpose: '작고 분명한 요청 하나로 시작해 봇이 어떻게 답하는지 확인합니다.',
      steps: ['예시 요청을 하나 고르세요.', '봇의 DM에서 열고 문장을 다듬으세요.', '보낸 뒤 같은 대화에서 답을 다듬으세요.'],
      example: '짧은 메모를 주고 할 일 세 개로 정리해 달라고 부탁합니다.',
      result: 'DM으로 답을 받습니다. 직접 보내기 전에는 아무것도 실행되지 않습니다.',
    },
  },
  needs: {
    demo: 'approval',
    en: {
      title: 'Needs your attention',
      purpose: 'One list of what is waiting for you: requests to approve, mentions and cards assigned to you.',
      steps: ['Start with the oldest item at the top.', 'Open an item to see where it came from.', 'Answer it, and it leaves the list.'],
      example: 'A bot asks whether it may keep reviewing a draft.',
      result: 'You practise a decision here; a real one is saved where the request was made.',
    },
    ko: {
      title: '확인이 필요한 일',
      purpose: '승인할 요청, 멘션, 나에게 배정된 카드 등 나를 기다리는 일을 한 목록에서 봅니다.',
      steps: ['맨 위의 가장 오래된 항목부터 보세요.', '항목을 열어 어디서 왔는지 확인하세요.', '답하면 목록에서 사라집니다.'],
      example: '봇이 초안 검토를 계속해도 되는지 묻습니다.',
      result: '여기서는 결정을 연습만 합니다. 실제 결정은 요청이 온 곳에 저장됩니다.',
    },
  },
  board: {
    demo: 'board',
    en: {
      title: 'Track a small piece of work',
      purpose: 'The Board shows the team’s work as cards that move from Backlog to Done.',
      steps: ['Add a card with a short, clear title.', 'Assign it to a person or a bot.', 'Move it to the next column as the work goes on.'],
      example: 'A card “Review the welcome text” starts in Backlog and moves to In progress.',
      result: 'Everyone sees where the work stands. Assigning a card alone does not make a bot act.',
    },
    ko: {
      title: '작은 작업 추적하기',
      purpose: '보드는 팀의 작업을 카드로 보여 주며, 카드는 할 일에서 완료로 옮겨 갑니다.',
      steps: ['짧고 분명한 제목으로 카드를 추가하세요.', '사람이나 봇에게 배정하세요.', '작업이 진행되면 다음 열로 옮기세요.'],
      example: '"환영 문구 검토" 카드가 할 일에서 시작해 진행 중으로 옮겨 갑니다.',
      result: '모두가 작업 상황을 볼 수 있습니다. 카드를 배정하는 것만으로 봇이 움직이지는 않습니다.',
    },
  },
  goals: {
    prompt: 'goalPlan',
    en: {
      title: 'Organize work around a goal',
      purpose: 'A goal groups the cards that serve one outcome, so progress is easy to follow.',
      steps: ['Write the goal as an outcome, not a task.', 'Link the cards that move it forward.', 'Check its progress as the cards are done.'],
      example: 'Goal: “New teammates feel at home in their first week”, with three cards under it.',
      result: 'Your bot only suggests a plan; it creates no cards and starts no work.',
    },
    ko: {
      title: '목표 중심으로 일 정리하기',
      purpose: '목표는 하나의 결과를 위한 카드들을 묶어 진행 상황을 쉽게 따라가게 합니다.',
      steps: ['목표를 작업이 아닌 결과로 적으세요.', '목표를 앞당기는 카드를 연결하세요.', '카드가 끝날 때마다 진행률을 확인하세요.'],
      example: '목표: "새 팀원이 첫 주에 편하게 적응한다", 그 아래 카드 세 개.',
      result: '봇은 계획을 제안할 뿐, 카드를 만들거나 작업을 시작하지 않습니다.',
    },
  },
  org: {
    en: {
      title: 'Arrange your team',
      purpose: 'The org chart shows who reports to whom, people and bots alike.',
      steps: ['Find yourself in the chart.', 'See who leads each group.', 'Admins can move a member under another lead.'],
      example: 'A new designer is placed under the design lead, next to the team’s review bot.',
      result: 'Everyone knows whom to ask. The chart changes no one’s permissions.',
    },
    ko: {
      title: '팀 구성 정리하기',
      purpose: '조직도는 사람과 봇 모두에 대해 누가 누구에게 보고하는지 보여 줍니다.',
      steps: ['조직도에서 나를 찾으세요.', '각 그룹을 누가 이끄는지 보세요.', '관리자는 구성원을 다른 리더 아래로 옮길 수 있습니다.'],
      example: '새 디자이너가 디자인 리더 아래, 팀의 검토 봇 옆에 배치됩니다.',
      result: '누구에게 물어야 할지 모두가 압니다. 조직도는 권한을 바꾸지 않습니다.',
    },
  },
  members: {
    prompt: 'notesToTodos',
    en: {
      title: 'Find people and bots',
      purpose: 'The member list shows everyone in the team, with their role and status.',
      steps: ['Search by name or handle.', 'Open a member to see their profile.', 'Start a direct conversation from there.'],
      example: 'You look up your bot and ask it to sort a short note into to-dos.',
      result: 'The request waits in the DM until you send it.',
    },
    ko: {
      title: '사람과 봇 찾기',
      purpose: '구성원 목록은 팀의 모든 사람과 봇을 역할, 상태와 함께 보여 줍니다.',
      steps: ['이름이나 핸들로 검색하세요.', '구성원을 열어 프로필을 보세요.', '그곳에서 DM을 시작하세요.'],
      example: '내 봇을 찾아 짧은 메모를 할 일로 정리해 달라고 부탁합니다.',
      result: '요청은 보낼 때까지 DM에서 기다립니다.',
    },
  },
  approvals: {
    demo: 'approval',
    en: {
      title: 'Review a bot’s request',
      purpose: 'Some bot actions wait for a person’s decision before they go ahead.',
      steps: ['Read what the bot wants to do and why.', 'Approve it, or deny it with a short reason.', 'Follow up with the bot in a DM if needed.'],
      example: 'Helper asks: “May I continue reviewing the draft?”',
      result: 'The practice decision stays here; nothing is sent to a bot.',
    },
    ko: {
      title: '봇의 요청 검토하기',
      purpose: '봇의 일부 작업은 사람이 결정할 때까지 기다립니다.',
      steps: ['봇이 무엇을 왜 하려는지 읽으세요.', '승인하거나, 짧은 이유와 함께 거절하세요.', '필요하면 DM으로 봇에게 이어서 요청하세요.'],
      example: '도우미가 묻습니다: "초안 검토를 계속해도 될까요?"',
      result: '연습 결정은 여기에만 남고, 봇에게는 아무것도 보내지 않습니다.',
    },
  },
  analytics: {
    en: {
      title: 'Understand team activity',
      purpose: 'Analytics shows how much your team and its bots talk and finish work over time.',
      steps: ['Choose a time range.', 'Compare messages, runs and finished cards.', 'Look for a bot or channel that stands out.'],
      example: 'Finished cards doubled last week while bot runs stayed the same.',
      result: 'You see trends at a glance. This lesson changes no data.',
    },
    ko: {
      title: '팀 활동 이해하기',
      purpose: '분석은 팀과 봇이 얼마나 대화하고 일을 끝내는지 기간별로 보여 줍니다.',
      steps: ['기간을 고르세요.', '메시지, 실행, 완료된 카드를 비교하세요.', '눈에 띄는 봇이나 채널을 찾아보세요.'],
      example: '지난주 완료된 카드는 두 배가 되었지만 봇 실행 수는 그대로였습니다.',
      result: '흐름을 한눈에 볼 수 있습니다. 이 레슨은 데이터를 바꾸지 않습니다.',
    },
  },
  files: {
    en: {
      title: 'Find shared files',
      purpose: 'Every file shared in a conversation is collected here.',
      steps: ['Search by file name.', 'Filter by who shared it or where.', 'Open a file to preview or download it.'],
      example: 'You find last month’s plan without scrolling back through the channel.',
      result: 'You open the file in one step. This lesson uploads or deletes nothing.',
    },
    ko: {
      title: '공유된 파일 찾기',
      purpose: '대화에서 공유된 모든 파일이 이곳에 모입니다.',
      steps: ['파일 이름으로 검색하세요.', '공유한 사람이나 장소로 걸러 보세요.', '파일을 열어 미리 보거나 내려받으세요.'],
      example: '채널을 거슬러 올라가지 않고 지난달 계획서를 찾습니다.',
      result: '한 번에 파일을 엽니다. 이 레슨은 아무것도 올리거나 지우지 않습니다.',
    },
  },
  settings: {
    en: {
      title: 'Manage your profile and team',
      purpose: 'Settings holds your profile, language, theme and, for admins, the team’s options.',
      steps: ['Update your name, photo and status.', 'Choose your language and theme.', 'Admins: review members and pending invites.'],
      example: 'You set the status “In a workshop” until 3 pm so teammates know when you are back.',
      result: 'Each change is saved when you make it. This lesson changes nothing by itself.',
    },
    ko: {
      title: '프로필과 팀 관리하기',
      purpose: '설정에는 내 프로필, 언어, 테마와 관리자용 팀 옵션이 있습니다.',
      steps: ['이름, 사진, 상태를 바꾸세요.', '언어와 테마를 고르세요.', '관리자: 구성원과 대기 중인 초대를 확인하세요.'],
      example: '오후 3시까지 "워크숍 중" 상태를 설정해 팀원들이 언제 돌아오는지 알게 합니다.',
      result: '바꿀 때마다 저장됩니다. 이 레슨 자체는 아무것도 바꾸지 않습니다.',
    },
  },
  chat: {
    prompt: 'notesToTodos',
    en: {
      title: 'Ask a bot for a small result',
      purpose: 'Bots answer when you @mention them in a channel or write to them in a DM.',
      steps: ['Mention the bot by its handle, or open its DM.', 'Ask for one small, concrete result.', 'Reply in the thread to refine the answer.'],
      example: 'You ask the bot to turn a short note into three to-dos.',
      result: 'The bot replies in the conversation. The reply is billed to the bot’s owner.',
    },
    ko: {
      title: '봇에게 작은 결과 부탁하기',
      purpose: '채널에서 @멘션하거나 DM을 보내면 봇이 답합니다.',
      steps: ['핸들로 봇을 멘션하거나 DM을 여세요.', '작고 구체적인 결과 하나를 부탁하세요.', '스레드에서 답하며 결과를 다듬으세요.'],
      example: '짧은 메모를 할 일 세 개로 바꿔 달라고 봇에게 부탁합니다.',
      result: '봇이 대화에 답합니다. 답변 비용은 봇 주인에게 청구됩니다.',
    },
  },
  agent: {
    prompt: 'notesToTodos',
    en: {
      title: 'Work with this bot',
      purpose: 'This page shows what the bot does, who owns it and how it answers.',
      steps: ['Read its description and answer mode.', 'Check its recent runs.', 'Give it a small task in its DM.'],
      example: 'You hand the bot a short note and ask for three to-dos.',
      result: 'The request is prepared in the DM; you send it when it reads right.',
    },
    ko: {
      title: '이 봇과 함께 일하기',
      purpose: '이 페이지는 봇이 하는 일, 주인, 답하는 방식을 보여 줍니다.',
      steps: ['설명과 답변 방식을 읽으세요.', '최근 실행 기록을 확인하세요.', 'DM에서 작은 작업을 맡겨 보세요.'],
      example: '짧은 메모를 주고 할 일 세 개로 정리해 달라고 부탁합니다.',
      result: '요청은 DM에 준비되며, 내용이 맞으면 직접 보냅니다.',
    },
  },
};
