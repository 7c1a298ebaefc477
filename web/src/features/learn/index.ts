// Public entry of the learn feature: what other features may use of it.
export { LearnPractice } from './learn-practice';
export { appendPrompt, readLearnState, type LearnState } from './learn-state';
export { GUIDE_PROMPTS, PAGE_GUIDES, guideLanguage, type GuideKey, type PageGuide } from './guides';
export { LearnButton, LearnDialog } from './learn-dialog';
