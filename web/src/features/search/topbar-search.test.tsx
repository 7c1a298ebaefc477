import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { meQueryOptions } from '../../shared/session/session-queries';
import type { MeAnswer, SearchMatch } from '../../../../protocol/src/api';
import { ME } from '../../../tests/fakes/server-stub';
import { matchPath, SEARCH_DEBOUNCE_MS, SearchCache, snippetHtml } from './search-results';
import { TopbarSearch } from './topbar-search';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const match = (id: string, conversation: SearchMatch['conversation'], bodyMd = 'a \u2063hit\u2063 b'): SearchMatch => ({
  id,
  bodyMd,
  ts: '2026-03-04T10:00:00Z',
  author: { name: 'Bea', handle: 'bea' },
  conversation,
});
const channel = { id: 'C1', kind: 'channel' as const, name: 'docks', otherMemberId: null };
const selfDm = { id: 'D1', kind: 'dm' as const, name: null, otherMemberId: null };

function Where() {
  const loc = useLocation();
  return <span aria-label="location">{loc.pathname + loc.search}</span>;
}

function setup(search: (q: string, signal: AbortSignal) => Promise<SearchMatch[]>) {
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, ME as MeAnswer);
  renderWithProviders(
    <>
      <TopbarSearch search={search} />
      <textarea aria-label="composer" onKeyDown={(e) => e.key === 'k' && e.preventDefault()} />
      <textarea aria-label="note" />
      <Where />
    </>,
    { client: qc, path: '/' },
  );
  const field = screen.getByRole('combobox', { name: 'Search messages… (Ctrl+K)' });
  act(() => field.focus());
  return field;
}

const type = (field: HTMLElement, value: string) => fireEvent.change(field, { target: { value } });

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('TopbarSearch', () => {
  it('hints below three characters, sends one request after the pause, and answers a repeated query from its cache', async () => {
    const search = vi.fn(async (q: string) => [match('m1', channel, `x \u2063${q}\u2063 y`)]);
    const field = setup(search);
    type(field, 'ha');
    expect(screen.getByText('Type at least 3 characters…')).toBeTruthy();
    type(field, 'har');
    type(field, 'harb');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS - 1));
    expect(search).not.toHaveBeenCalled();
    expect(screen.getByRole('status', { name: 'Searching…' })).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search.mock.calls[0]![0]).toBe('harb');
    expect(screen.getByRole('option').textContent).toContain('#docks');
    expect(screen.queryByRole('status')).toBeNull();
    type(field, 'harbo');
    expect(screen.getByRole('status')).toBeTruthy();
    type(field, '  harb ');
    // The cached answer shows at once and the spinner of the replaced request ends.
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('option').querySelector('mark')!.textContent).toBe('harb');
    await act(async () => vi.advanceTimersByTime(1000));
    expect(search).toHaveBeenCalledTimes(1);
  });

  it('says "Searching…" in the list while the first answer is on its way', async () => {
    let answer!: (m: SearchMatch[]) => void;
    const search = vi.fn(() => new Promise<SearchMatch[]>((resolve) => (answer = resolve)));
    const field = setup(search);
    type(field, 'harbour');
    const list = screen.getByRole('listbox', { name: 'Search results' });
    expect(list.textContent).toBe('Searching…');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    expect(list.textContent).toBe('Searching…');
    await act(async () => answer([]));
    expect(list.textContent).toBe('No matches for “harbour”.');
  });

  it('says when nothing matched, and keeps the list on a failure', async () => {
    const search = vi.fn<(q: string) => Promise<SearchMatch[]>>(async () => []);
    const field = setup(search);
    type(field, 'zzz');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    expect(screen.getByText('No matches for “zzz”.')).toBeTruthy();
    search.mockResolvedValueOnce([match('m1', channel)]);
    type(field, 'boat');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    search.mockRejectedValueOnce(new Error('http_500'));
    type(field, 'boats');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    expect(screen.getAllByRole('option')).toHaveLength(1);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('moves with the arrows, wrapping, and opens the conversation with oneself with the message', async () => {
    const field = setup(async () => [match('m1', channel), match('m/2', selfDm)]);
    type(field, 'boat');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    const selected = () => screen.getAllByRole('option').findIndex((o) => o.getAttribute('aria-selected') === 'true');
    expect(selected()).toBe(0);
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(selected()).toBe(1);
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(selected()).toBe(0);
    fireEvent.mouseEnter(screen.getAllByRole('option')[1]!);
    expect(screen.getAllByRole('option')[1]!.textContent).toContain('Direct message');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByLabelText('location').textContent).toBe('/d/M1?m=m%2F2');
    expect((field as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('floats 4 px below the field, at least 420 px wide, and closes on Escape and after losing focus', async () => {
    const field = setup(async () => [match('m1', channel)]);
    field.getBoundingClientRect = () => ({ top: 10, bottom: 40, left: 30, right: 230, width: 200, height: 30, x: 30, y: 10, toJSON: () => ({}) });
    type(field, 'boat');
    await act(async () => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    // The list floats in a region of its own at the end of the body.
    const panel = screen.getByRole('region', { name: 'Search results' });
    expect(panel.parentElement).toBe(document.body);
    expect(panel.contains(screen.getByRole('listbox'))).toBe(true);
    expect([panel.style.position, panel.style.top, panel.style.left, panel.style.width]).toEqual(['fixed', '44px', '30px', '420px']);
    // Pressing inside the panel keeps the focus in the field.
    expect(fireEvent.mouseDown(screen.getByRole('option'))).toBe(false);
    // Escape closes the list and leaves the focus in the field; a click in it opens the list again.
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(field);
    expect((field as HTMLInputElement).value).toBe('boat');
    fireEvent.click(field);
    expect(screen.getByRole('listbox')).toBeTruthy();
    act(() => field.blur());
    await act(async () => vi.advanceTimersByTime(149));
    expect(screen.getByRole('listbox')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('Control+K focuses the field, but not when the composer used it', () => {
    const field = setup(async () => []);
    const composer = screen.getByRole('textbox', { name: 'composer' });
    act(() => composer.focus());
    fireEvent.keyDown(composer, { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(composer);
    fireEvent.keyDown(document.body, { key: 'K', metaKey: true });
    expect(document.activeElement).toBe(field);
    // A text box that does not use the keys itself does not keep them from the search.
    const note = screen.getByRole('textbox', { name: 'note' });
    act(() => note.focus());
    fireEvent.keyDown(note, { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(field);
  });
});

describe('search helpers', () => {
  it('escapes every piece of a snippet and marks only the matched ones', () => {
    expect(snippetHtml(`<b>"it's"</b> & \u2063<i>x</i>\u2063 tail`)).toBe(
      '&lt;b&gt;&quot;it&#39;s&quot;&lt;/b&gt; &amp; <mark>&lt;i&gt;x&lt;/i&gt;</mark> tail',
    );
  });

  it.each([
    [match('m1', channel), 'M1', '/c/C1?m=m1'],
    [match('m1', { id: 'D2', kind: 'dm', name: null, otherMemberId: 'M9' }), 'M1', '/d/M9?m=m1'],
    [match('m1', selfDm), 'M1', '/d/M1?m=m1'],
    [{ ...match('m1', channel), conversation: undefined as never }, 'M1', null],
  ])('opens %o at %s', (m, me, path) => {
    expect(matchPath(m, me)).toBe(path);
  });

  it('keeps at most its bound of queries, dropping the oldest inserted', () => {
    const cache = new SearchCache(2);
    cache.set('a', []);
    cache.set('b', []);
    cache.get('a');
    cache.set('c', []);
    expect([cache.get('a'), cache.get('b'), cache.get('c')]).toEqual([undefined, [], []]);
  });
});
