/**
 * A week of the demo team's conversations, day by day: who said what where,
 * with the replies in each thread. Every line is said once; a mention names
 * someone else; the story runs across the channels (the pool change, the
 * websocket resume bug, the onboarding screens, the spring launch).
 */

export type Handle = 'ada' | 'bruno' | 'chiara' | 'dmitri' | 'esi' | 'farah' | 'scout' | 'quill';

/** A channel by name, or a direct conversation: "dm:" and the other person's handle, "dm:self", or one Ada is not in. */
export type Place = 'general' | 'engineering' | 'design' | 'launch' | 'random' | 'dm:bruno' | 'dm:chiara' | 'dm:scout' | 'dm:self' | 'dm:esi-dmitri';

export interface Line {
  who: Handle;
  text: string;
  replies?: [Handle, string][];
  pinned?: boolean;
}

export type Scene = { place: Place; lines: Line[] };

const say = (who: Handle, text: string, replies?: [Handle, string][], pinned?: boolean): Line => ({ who, text, ...(replies ? { replies } : {}), ...(pinned ? { pinned } : {}) });

export const DEMO_WEEK: Scene[][] = [
  // Day 1
  [
    {
      place: 'general',
      lines: [
        say('esi', 'Morning all! The spring launch is two weeks out, so expect more noise in #launch from now on.'),
        say('dmitri', 'The coffee machine on the third floor is fixed, for anyone who was boycotting it.', [['farah', 'Finally. I was about to bring my own kettle.']]),
        say('chiara', 'Welcome back, Farah! How was the conference?'),
        say('farah', 'Great, lots of talks on container queries. I will share my notes on Thursday.'),
        say('bruno', 'Does anyone know who has the key to the bike room?', [['esi', 'Reception keeps a spare.']]),
        say('esi', 'New starters next Monday: a backend engineer and a support lead. Desks are by the window.', [['chiara', 'I will put plants on their desks.']]),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('ada', 'Plan for this week: land the connection pool change, fix the websocket resume bug, and get the flaky search test under control.', [
          ['bruno', 'I will take the pool change, the branch is nearly there.'],
          ['farah', 'Websocket resume is mine. I can reproduce it by closing the laptop lid.'],
          ['dmitri', 'I will look at the search test once the new runner images are built.'],
        ]),
        say('bruno', 'Can someone review the migration that adds the onboarding flags before lunch?', [
          ['ada', 'Looking now. Left two small comments on the index.'],
          ['bruno', 'Fixed both, thanks.'],
        ]),
        say('dmitri', 'The nightly build is green again after the cache fix.'),
        say('farah', 'Here is the link to the guide: https://docs.example.org/guide/getting-started'),
        say('bruno', 'Heads-up: I am bumping the database driver to the new minor version, the changelog looks harmless.'),
        say('farah', 'The storybook build takes four minutes now. Anyone mind if I split it by package?', [['ada', 'Go for it, four minutes is too long.']]),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'I am starting on the new onboarding screens today. If you have pet peeves about the current flow, now is the time.', [
          ['esi', 'The empty workspace screen feels like a dead end. It should point to inviting someone.'],
          ['farah', 'The step counter jumps around on small screens.'],
        ]),
        say('chiara', 'New icons are in the shared folder, see the **v3** set. Shout if any of them reads wrong at 16 px.'),
        say('farah', 'Can we get a hover state for the secondary buttons? Right now they look disabled.', [['chiara', 'Yes, it is on my list for Wednesday.']]),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('esi', 'Kick-off for the spring launch: the date is the 30th, the checklist lives in this channel, owners to follow.'),
        say('ada', 'Engineering is on track. The one risk I see is the p99 latency of the message list.'),
        say('esi', 'Noted. Let us review the latency numbers together on Wednesday.'),
        say('dmitri', 'I will check that the status page can take the traffic of a launch day.'),
      ],
    },
    {
      place: 'random',
      lines: [
        say('farah', 'Who else is doing the harbor walk on Saturday?', [
          ['chiara', 'Me, if it does not rain.'],
          ['dmitri', 'Count me in. I will bring the good thermos.'],
        ]),
        say('bruno', 'Lunch order closes in 10 minutes 🍜'),
      ],
    },
    {
      place: 'dm:bruno',
      lines: [
        say('bruno', 'Got a minute for the migration? I want to check the rollback path with you.'),
        say('ada', 'Sure, call in five?'),
        say('bruno', 'Perfect, opening the call now.'),
        say('bruno', 'The rollback path works: I ran it twice on a copy of staging.'),
        say('ada', 'Great, then it is ready for review.'),
      ],
    },
    {
      place: 'dm:scout',
      lines: [
        say('scout', 'Hi Ada! Write to me here any time: ask me how the board looks, what is on your plate, or type "help".'),
        say('ada', 'Can you find the support threads where customers complained about reconnecting?'),
        say('scout', 'Found 14 threads from the last month. Most are about laptops waking from sleep; three mention mobile hotspots.'),
      ],
    },
    { place: 'dm:self', lines: [say('ada', 'To do: read the notes on the resume bug, prepare the one-on-one with Chiara.')] },
  ],
  // Day 2
  [
    {
      place: 'general',
      lines: [
        say('esi', 'Reminder: retro at 3pm today, bring one thing that went well.'),
        say('chiara', 'Found a very good ramen place near the station, a full report follows.'),
        say('dmitri', 'Heads-up: the office Wi-Fi will be down 18:00–18:30.'),
        say('farah', 'The retro board is open. Add your cards before three, please.'),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('dmitri', 'The staging database was restarted at 10:12, no data lost.', [
          ['bruno', 'Was that the memory alarm from last night?'],
          ['dmitri', 'Yes, a runaway analytics query. I have added a statement timeout.'],
        ]),
        say('farah', 'Found the websocket resume bug: after a sleep we resend the subscribe before the session ticket is refreshed.', [
          ['ada', 'Nice find. Does the server reject it or drop it silently?'],
          ['farah', 'It drops it silently, which is why the list looks frozen.'],
          ['bruno', 'I can make the server answer with an error instead, so the client retries.'],
        ]),
        say('bruno', 'The pool change is up for review. On my machine p99 went from 310 ms to 210 ms.'),
        say('ada', 'I will review the pool change after the retro.'),
        say('dmitri', 'Disk usage on the log servers is at 81%. I will shorten the retention to 14 days unless someone objects.', [['bruno', 'Fine by me, we never read logs older than a week.']]),
        say('farah', 'Small one: the date picker in the task dialog ignores the first day of the week setting.'),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'First sketches for the onboarding flow are up: three steps instead of five.'),
        say('farah', 'I like the second variant better, the contrast is nicer.'),
        say('esi', 'Can step two explain what an agent is in one sentence? People ask us that in every demo.', [
          ['chiara', 'Good point. @quill, can you give me a few options?'],
          ['quill', 'Two options: "Agents are teammates that take on tasks." or "Agents read, write and act in your team when you ask them."'],
          ['esi', 'The first one, it is shorter.'],
        ]),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('esi', 'Who wants to own the press kit? It needs new screenshots and a short fact sheet.', [
          ['chiara', 'I will do the screenshots once the onboarding screens settle.'],
          ['quill', 'I can draft the fact sheet from the release notes.'],
        ]),
        say('esi', 'Great. @chiara, screenshots by next Friday would be ideal.'),
        say('ada', 'Engineering will freeze features a week before the launch, bug fixes only after that.'),
        say('esi', 'Perfect, I will put the freeze date on the checklist.'),
      ],
    },
    {
      place: 'random',
      lines: [
        say('bruno', 'Does anyone want to split a crate of peaches from the market? They come in twelves.'),
        say('esi', 'Two for me, please.'),
        say('farah', 'Three here, thanks for organising.'),
        say('chiara', 'Peach sharing is the best office tradition we have.'),
      ],
    },
    {
      place: 'dm:chiara',
      lines: [
        say('chiara', 'Do you have time tomorrow for our one-on-one? I would like to talk about the design system budget.'),
        say('ada', 'Yes, 11:00 works. Bring the list of components you want to retire.'),
        say('chiara', 'Great, see you then.'),
      ],
    },
    {
      place: 'dm:esi-dmitri',
      lines: [
        say('esi', 'Could you swap on-call with me next Friday? I have the partner dinner.'),
        say('dmitri', 'Sure, I will take it. You owe me a weekend in May.'),
      ],
    },
  ],
  // Day 3
  [
    {
      place: 'general',
      lines: [
        say('esi', 'Sign-ups last week: 412, up 18% on the week before. The new landing page is doing its job.', [
          ['ada', 'Great numbers. Do we know where they came from?'],
          ['esi', 'Mostly search and the newsletter. The breakdown is coming in #launch.'],
        ]),
        say('farah', 'My notes from the conference are in the wiki under Talks. The one on container queries is worth ten minutes.'),
        say('chiara', 'Ramen report: the spicy miso is excellent, the queue is not.'),
        say('dmitri', 'The parking garage closes early on Friday for cleaning.'),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('ada', 'Who owns the flaky search test? It failed twice today.', [
          ['dmitri', 'It waits for the new runner images. The old ones have a clock skew that breaks the index timing.'],
          ['ada', 'Then let us mark it as blocked and stop rerunning it by hand.'],
        ]),
        say('bruno', 'Latency dropped by about 30% after the connection pool change.', [['dmitri', 'Confirmed on the dashboards. I will set the alert at 250 ms.']], true),
        say('farah', 'Pairing with @bruno on the resume fix this afternoon, client and server side together.'),
        say('dmitri', 'Reminder that the old build agents go away on Friday. Move any custom jobs before then.'),
        say('bruno', 'The driver bump is merged. Query times are the same, memory use dropped a little.'),
        say('ada', 'Can we get the pool numbers into the weekly report?', [['dmitri', 'Yes, I will add a panel for it.']]),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'The onboarding copy draft is in the file. Every sentence is under twelve words.'),
        say('esi', 'Step three still says "workspace" and "team" in the same line. Pick one?', [['chiara', 'Team. Workspace is what engineers say.']]),
        say('farah', 'The illustrations look blurry on my screen. Are they exported at 2x?', [['chiara', 'No, my mistake. Re-exported, refresh the file.']]),
        say('chiara', 'Hover states for the secondary buttons are in the library now.'),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('esi', 'Traffic for last week: 46% search, 31% newsletter, the rest from partners.'),
        say('ada', 'For launch day I would like one person on call from each of backend, frontend and ops.', [
          ['dmitri', 'Ops is me. I will set up the rota.'],
          ['bruno', 'Backend: me in the morning, Ada in the afternoon?'],
          ['ada', 'Works for me.'],
        ]),
        say('farah', 'Frontend on call is me. I will keep the evening free.'),
        say('quill', 'The fact sheet has a first outline: what is new, who it is for, and three numbers from the beta.'),
      ],
    },
    {
      place: 'random',
      lines: [
        say('dmitri', 'The harbor photo for the blog: https://news.example.net/2026/harbor-lights'),
        say('chiara', 'That light is unreal. Who took it?'),
        say('dmitri', 'My neighbour, she is happy for us to use it with her name under it.'),
      ],
    },
    {
      place: 'dm:bruno',
      lines: [
        say('bruno', 'The pool numbers look good. Should I merge today or wait for the alert?'),
        say('ada', 'Merge today, the alert can follow. Just keep the old setting behind the flag.'),
        say('bruno', 'Merged, the flag is off by default for now.'),
      ],
    },
    { place: 'dm:self', lines: [say('ada', 'Ask Esi about the launch-day rota. Check the budget for the agents’ runs.')] },
  ],
  // Day 4
  [
    {
      place: 'general',
      lines: [
        say('ada', 'Engineering update: the pool change is live, p99 is down by a third, and the resume fix goes out tomorrow.'),
        say('esi', 'The all-hands moves to Thursday at 4pm so the Lisbon folks can join.', [['farah', 'Thank you, that helps a lot.']]),
        say('dmitri', 'I made too much banana bread. It is in the kitchen, help yourselves.', [['esi', 'This is the best news of the week.']]),
        say('chiara', 'The new starters’ welcome lunch is on Tuesday. Tell me about any allergies.'),
        say('bruno', 'No allergies, but I have strong opinions about olives.'),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('dmitri', 'Shipping the hotfix for the export timeout now, will watch the dashboards.', [['dmitri', 'The hotfix is out and the error rate is back to normal.']]),
        say('farah', 'The resume fix is up for review: the client now waits for the new ticket before it subscribes.', [
          ['bruno', 'The server side is merged, so this should be the last piece.'],
          ['ada', 'Approved. Please add the sleep case to the browser tests.'],
        ]),
        say('bruno', 'That edge case with empty threads is fixed in `main`.'),
        say('ada', 'Thanks for the quick turnaround on the reviews this week, everyone.'),
        say('farah', 'The storybook build is split: about 70 seconds per package now.', [['bruno', 'That is a big difference, thanks.']]),
        say('dmitri', 'Log retention is down to 14 days and disk usage is at 52%.'),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'Design critique tomorrow at 10. Agenda: onboarding, the new empty states and the settings icons.'),
        say('farah', 'Can we add a dark theme pass for the board? The column headers disappear.', [['chiara', 'Added. Send me a screenshot so I have the exact case.']]),
        say('esi', 'The beta group asked for a compact density setting. Worth a look after the launch?', [['chiara', 'Yes, let us park it as an idea for the next quarter.']]),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('quill', 'The first draft of the release notes is on the board, ready for a tone review.', [['esi', 'Reading it tonight. The intro is already better than last year’s.']]),
        say('esi', '@chiara are the screenshots for the press kit still on for Friday?', [['chiara', 'Yes, as long as the onboarding screens do not change again.']]),
        say('farah', 'The launch banner for the web app is ready behind a flag.'),
      ],
    },
    {
      place: 'random',
      lines: [
        say('farah', 'The harbor walk is on! Meeting at the lighthouse at 9.'),
        say('bruno', 'Peach update: seven taken, five left.'),
        say('chiara', 'Who left the excellent cheese in the fridge? I would like to know where it is from.', [['esi', 'The market on the square, the stall with the blue awning.']]),
      ],
    },
    {
      place: 'dm:chiara',
      lines: [
        say('ada', 'Thanks for today. I will raise the design system budget with Esi this week.'),
        say('chiara', 'Thank you! I will send the list of components by Friday.'),
        say('chiara', 'Quick one: can I take Friday afternoon off? The screenshots will be done by then.'),
        say('ada', 'Of course, enjoy it.'),
      ],
    },
    {
      place: 'dm:scout',
      lines: [
        say('ada', 'What changed in the API error rates since Monday?'),
        say('scout', 'Errors are down from 0.8% to 0.3%. The drop lines up with the pool change and the export hotfix.'),
        say('ada', 'Which cards on the board have no owner?'),
        say('scout', 'Two: the accessibility audit of the composer and the pricing section copy. Both are in the backlog.'),
      ],
    },
  ],
  // Day 5
  [
    {
      place: 'general',
      lines: [
        say('esi', 'The office plants need a new volunteer. Any takers?', [['chiara', 'I will do it. They have survived worse than me.']]),
        say('bruno', 'The new espresso beans are from a roaster in the old town. Verdict so far?', [['dmitri', 'Stronger. Much stronger.']]),
        say('farah', 'Thursday talk: container queries in 15 minutes, bring questions.'),
        say('esi', 'Customer visit tomorrow at 2pm. The big meeting room is booked for it.'),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('ada', 'Code freeze for the launch branch is next Wednesday. Anything risky should land before Monday.'),
        say('dmitri', 'The new runner images are built. The search test passed 50 times in a row on them.', [
          ['ada', 'Great, let us move that card back to in progress.'],
          ['bruno', 'I will switch the nightly job to the new images.'],
        ]),
        say('farah', 'The browser test for the sleep case is in: it closes the connection, lets the ticket expire and checks that the list catches up.'),
        say('bruno', 'Starting on the member directory cache today, it is the next big latency win.'),
        say('farah', 'The date picker now respects the first day of the week. It was a one-line fix in the end.'),
        say('dmitri', 'I am adding a dashboard for the realtime connections, so we can watch the resume fix in production.'),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'Onboarding screens v2: fewer words, bigger buttons, and the agent explained in one line.'),
        say('esi', 'Love it. Can this version go to the beta group?', [
          ['chiara', 'Yes, after Farah checks the small screen layout.'],
          ['farah', 'Checked on the smallest phone we support, all good.'],
        ]),
        say('farah', 'The dark theme board headers look right now, thanks for the quick fix.'),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('esi', 'Press kit status: the fact sheet is drafted, the screenshots come on Friday, the quotes are still missing.'),
        say('ada', 'I can give a quote about the agents. Are two sentences enough?', [['esi', 'Two sentences is perfect.']]),
        say('esi', 'The launch post needs a last read from someone outside marketing. Volunteers?', [['bruno', 'I will read it over lunch.']]),
        say('chiara', 'The screenshots are done, in light and dark theme.'),
      ],
    },
    {
      place: 'random',
      lines: [
        say('chiara', 'Photos from the harbor walk are in the shared album 📷'),
        say('dmitri', 'The one with the seal is my favourite.'),
      ],
    },
    {
      place: 'dm:bruno',
      lines: [
        say('bruno', 'Can you pair on the directory cache tomorrow? The invalidation is trickier than I thought.'),
        say('ada', 'Yes, tomorrow after standup.'),
        say('bruno', 'I wrote down the cases that break the cache, so we can go through them one by one.'),
      ],
    },
    { place: 'dm:self', lines: [say('ada', 'Write the two-sentence quote for the press kit.')] },
  ],
  // Day 6
  [
    {
      place: 'general',
      lines: [
        say('esi', 'Thanks everyone for a calm week. The demo recording is up, 12 minutes long.', [['dmitri', 'Watched it at double speed, still good.']]),
        say('farah', 'Slides from the container queries talk are in the wiki.'),
        say('bruno', 'The customer visit went well: they want to try the agents with their support team.', [['esi', 'Great. I will send them the beta invite on Monday.']]),
        say('chiara', 'Welcome lunch photos are up. The olive debate was intense.'),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('bruno', 'The directory cache is behind a flag on staging. The hit rate is 92% after an hour.', [
          ['dmitri', 'Memory is flat, no concerns from ops.'],
          ['ada', 'Let us leave it on staging over the weekend and decide on Monday.'],
        ]),
        say('dmitri', 'The p99 alert fired once overnight: a single slow query from the analytics job. I tuned the query.'),
        say('ada', 'Retro notes: we want smaller pull requests and fewer meetings on Fridays. I will follow up on both.'),
        say('farah', 'Realtime reconnects in production dropped by half since the resume fix went out.', [['ada', 'That is the number I was hoping for.']]),
        say('bruno', 'Friday deploys are done for today. Have a good weekend, everyone.'),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'The settings icons are done. I replaced the gear-in-a-gear with a plain sliders icon.'),
        say('farah', 'Much clearer. I will swap them in on Monday.'),
        say('esi', 'The beta group loves the new onboarding. Two people said it was the first time they understood what an agent does.'),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('esi', 'Partners confirmed: two will post on launch day, one the day after.'),
        say('quill', 'I updated the release notes with the resume fix and the directory cache, marked as coming soon.', [
          ['esi', 'Thanks. Leave the cache out until the decision on Monday.'],
          ['quill', 'Done, it has a section of its own for now.'],
        ]),
        say('ada', 'My quote for the press kit: Agents take the busywork, people keep the decisions. The team finally has time for the hard problems.', [['esi', 'Love it, going in as is.']]),
      ],
    },
    {
      place: 'random',
      lines: [
        say('dmitri', 'Anyone up for board games on Friday after work?', [
          ['farah', 'Yes! I will bring the one with the trains.'],
          ['bruno', 'In, as long as nobody brings the four-hour one.'],
        ]),
      ],
    },
    {
      place: 'dm:chiara',
      lines: [
        say('chiara', 'Here is the list of components to retire: the old tabs, the legacy date picker and three button variants.'),
        say('ada', 'Perfect, that makes the budget case easy.'),
        say('ada', 'Esi agreed to the budget, by the way. Let us plan the retirements next week.'),
      ],
    },
    {
      place: 'dm:scout',
      lines: [
        say('ada', 'Summarise this week in engineering in three lines for Esi.'),
        say('scout', '1. The pool change shipped, p99 is down about 30%.\n2. The websocket resume fix is merged with a browser test.\n3. The flaky search test is still blocked until the new runner images are out.'),
        say('ada', 'Thanks, that is exactly what Esi needed.'),
        say('scout', 'Glad it helped. I kept the sources in the thread notes if she wants the details.'),
      ],
    },
  ],
  // Day 7, today
  [
    {
      place: 'general',
      lines: [
        say('esi', 'Heads-up: the quarterly planning doc opens on Monday. Add your ideas before Wednesday.'),
        say('chiara', 'Lost and found: a blue umbrella in meeting room 2.', [['bruno', 'That is mine, thank you!']]),
        say('farah', 'Reminder: the office closes at noon on Friday for the electrical work.'),
        say('dmitri', 'The new starters’ laptops are set up and waiting in the cupboard.'),
      ],
    },
    {
      place: 'engineering',
      lines: [
        say('farah', 'Who can review the settings icon swap? A small change, mostly SVGs.', [['bruno', 'On it!']]),
        say('dmitri', 'I rotated the staging database password. The new one is in the vault; the old one stops working at 18:00.'),
        say('bruno', '@ada the directory cache looks stable. OK to turn it on in production on Monday?', [['ada', 'Yes, on Monday morning with Dmitri watching.']]),
        say('ada', 'Next week is the last one before the freeze. Please keep your pull requests small and reviewed the same day.'),
        say('farah', 'The realtime dashboard is in the ops folder, with an alert for reconnect storms.'),
      ],
    },
    {
      place: 'design',
      lines: [
        say('chiara', 'Next week: an accessibility pass on the composer. I will pair with @farah on the focus styles.'),
        say('esi', 'Could the empty states use the harbor illustrations? They tested well with the beta group.'),
        say('farah', 'Happy to pair on the focus styles, Tuesday afternoon works.'),
      ],
    },
    {
      place: 'launch',
      lines: [
        say('esi', 'One week to go. Please tick what you own on the checklist by Wednesday.'),
        say('dmitri', 'The on-call rota for launch day is up, and everyone has a backup.'),
        say('esi', 'Status page copy is in review, please leave comments on the card.'),
        say('chiara', 'The press kit folder is complete, the link is in the checklist.'),
      ],
    },
    {
      place: 'random',
      lines: [
        say('farah', 'Board games recap: the train game won, and Bruno won the train game.'),
        say('bruno', 'The last peaches are in the kitchen, first come, first served.'),
        say('esi', 'Next board game night is at my place, I will make soup.', [['dmitri', 'Soup and trains, the perfect evening.']]),
      ],
    },
    {
      place: 'dm:bruno',
      lines: [
        say('bruno', 'Thanks for pairing on the cache. The invalidation is much simpler now.'),
        say('ada', 'It was a good session. Let us write it up for the team wiki.'),
      ],
    },
    { place: 'dm:self', lines: [say('ada', 'Monday: the production cache switch, the planning doc, the budget talk with Esi.')] },
  ],
];
