// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { loadLocale } from '../../../shared/i18n/load-locale';
import { translateText } from '../../../shared/i18n/translate';
import type { LanguageCode } from '../../../shared/i18n/languages';
import { activityText } from './task-texts';

beforeAll(async () => {
  for (const lang of ['de', 'fr', 'ru'] as const) await loadLocale(lang);
});

// Each activity entry reads as one sentence with the actor as its subject, never a verb and "· by @actor" glued on.
describe('task activity as one sentence', () => {
  it.each([
    ['en', 'created', {}, '@dmitri created the task'],
    ['en', 'status_changed', { to: 'review' }, '@dmitri changed the status to review'],
    ['de', 'created', {}, '@dmitri hat die Aufgabe erstellt'],
    ['de', 'progress_changed', { to: 40 }, '@dmitri hat den Fortschritt auf 40 % gesetzt'],
    ['de', 'planned', { assignee: 'scout', rationale: 'kennt das Repo' }, '@dmitri hat die Aufgabe aus einem Ziel geplant und @scout zugewiesen (kennt das Repo)'],
    ['fr', 'comment', {}, '@dmitri a commenté'],
    ['fr', 'planned', {}, '@dmitri a planifié la tâche à partir d’un objectif, sans l’attribuer'],
    ['ru', 'link_added', {}, '@dmitri добавляет связь'],
    ['ru', 'some_new_kind', {}, '@dmitri: some_new_kind'],
  ] as const)('%s %s', (lang: LanguageCode, kind, payload, text) => {
    const entry = activityText(kind, payload, 'dmitri');
    expect(translateText(lang, entry.phrase, entry.values)).toBe(text);
  });
});
