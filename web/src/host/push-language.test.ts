import { describe, expect, it } from 'vitest';
import { FakeShell } from '../../tests/fakes/shell';
import { pushLanguageToShell } from './push-language';

describe('pushLanguageToShell', () => {
  it('sends at once, then only languages that differ from the last sent, and stops when asked', async () => {
    const subscribers = new Set<() => void>();
    const notify = () => subscribers.forEach((fn) => fn());
    let language = 'en';
    const shell = new FakeShell({ language_set: () => Promise.reject('language: unknown') });
    const stop = pushLanguageToShell(
      shell,
      () => language,
      (fn) => {
        subscribers.add(fn);
        return () => void subscribers.delete(fn);
      },
    );
    notify();
    language = 'ar';
    notify();
    notify();
    language = 'en';
    notify();
    stop();
    language = 'ko';
    notify();
    await Promise.resolve();
    expect(shell.commands.map((c) => c.args)).toEqual([{ language: 'en' }, { language: 'ar' }, { language: 'en' }]);
  });
});
