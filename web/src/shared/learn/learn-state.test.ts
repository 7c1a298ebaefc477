import { describe, expect, it } from 'vitest';
import { appendPrompt, readLearnState } from './learn-state';

const learn = { id: 'L-1', text: 'Turn these notes into three to-dos.', userId: 'U1', workspaceId: 'W1', memberId: 'M9' };

describe('readLearnState', () => {
  it.each<[string, unknown, boolean]>([
    ['a state made for this user, team and bot', { learn }, true],
    ['a text of 4000 characters', { learn: { ...learn, text: 'x'.repeat(4000) } }, true],
    ['a text of 4001 characters', { learn: { ...learn, text: 'x'.repeat(4001) } }, false],
    ['a blank text', { learn: { ...learn, text: '  \n ' } }, false],
    ['another user', { learn: { ...learn, userId: 'U2' } }, false],
    ['another team', { learn: { ...learn, workspaceId: 'W2' } }, false],
    ['another bot', { learn: { ...learn, memberId: 'M8' } }, false],
    ['an empty id', { learn: { ...learn, id: '' } }, false],
    ['a number for a text', { learn: { ...learn, text: 42 } }, false],
    ['no learn part', { other: 1 }, false],
    ['no state', null, false],
    ['a text state', 'learn', false],
  ])('%s', (_name, state, accepted) => {
    expect(readLearnState(state, 'U1', 'W1', 'M9')).toEqual(accepted ? (state as { learn: unknown }).learn : null);
  });

  it('refuses everything while the viewer is unknown', () => {
    expect(readLearnState({ learn }, undefined, 'W1', 'M9')).toBeNull();
  });
});

describe('appendPrompt', () => {
  const prompt = 'Suggest three small tasks.';
  it.each([
    ['an empty composer', '', prompt],
    ['a blank composer', '  \n', prompt],
    ['a composer holding "Hello"', 'Hello', 'Hello\n\n' + prompt],
    ['a composer already ending with the prompt', 'Hi\n\n' + prompt, 'Hi\n\n' + prompt],
    ['the prompt followed by white space', prompt + '  \n', prompt + '  \n'],
  ])('%s', (_name, current, expected) => {
    expect(appendPrompt(current, prompt)).toBe(expected);
  });
});
