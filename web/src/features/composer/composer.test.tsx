import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Attachment } from '../../../../protocol/src/api';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { cacheMembers } from '../../../tests/fakes/members';
import { Composer, type ComposerProps } from './composer';
import { readDraft } from './drafts';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The member directory the next composer finds in its query cache. */
let directory: unknown[] = [];

function setup(props: Partial<ComposerProps> = {}, me: object = ME) {
  const qc = testQueryClient();
  if (directory.length > 0) cacheMembers(qc, directory);
  qc.setQueryData(['me'], me);
  const onSend = vi.fn<ComposerProps['onSend']>(() => Promise.resolve());
  const all: ComposerProps = { placeholder: 'Message #general', conversationId: 'c1', onSend, ...props };
  const view = renderWithProviders(<Composer {...all} />, { client: qc });
  return { onSend: all.onSend as typeof onSend, rerender: (p: Partial<ComposerProps>) => view.rerender(<Composer {...all} {...p} />) };
}

const box = () => screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(box(), { target: { value: text, selectionStart: text.length, selectionEnd: text.length } });
const enter = (extra: object = {}) => fireEvent.keyDown(box(), { key: 'Enter', ...extra });

beforeEach(() => {
  localStorage.clear();
  stubServer({});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  directory = [];
});

describe('Composer', () => {
  it('a successful send clears only what was sent: text typed meanwhile stays', async () => {
    const pending = deferred();
    const { onSend } = setup({ onSend: vi.fn(() => pending.promise) });
    type('hello');
    enter();
    expect(onSend).toHaveBeenCalledWith('hello', [], expect.stringMatching(/^m_[0-9a-f]{30}$/));
    type('hello and one more thing');
    await act(async () => pending.resolve(undefined));
    expect(box().value).toBe('and one more thing');
    expect(readDraft('c1')).toBe('and one more thing');
  });

  it('a send with nothing typed meanwhile empties the box and its draft', async () => {
    setup();
    type('  hi there ');
    expect(readDraft('c1')).toBe('  hi there ');
    enter();
    // The draft is written back by an effect that runs after the emptied box is drawn.
    await waitFor(() => {
      expect(box().value).toBe('');
      expect(readDraft('c1')).toBeNull();
    });
  });

  it('a failed send keeps the text; an unchanged retry sends the same id, an edited one a new id', async () => {
    const onSend = vi.fn(() => Promise.reject(new Error('http_500')));
    setup({ onSend });
    type('retry me');
    enter();
    await waitFor(() => expect(onSend).toHaveBeenCalledTimes(1));
    await act(async () => undefined);
    expect(box().value).toBe('retry me');
    enter();
    await waitFor(() => expect(onSend).toHaveBeenCalledTimes(2));
    await act(async () => undefined);
    type('retry me!');
    enter();
    await waitFor(() => expect(onSend).toHaveBeenCalledTimes(3));
    const ids = onSend.mock.calls.map((c) => (c as unknown[])[2]);
    expect(ids[1]).toBe(ids[0]);
    expect(ids[2]).not.toBe(ids[0]);
  });

  it('switching conversations stores the text under the first and shows the second draft; back restores it', () => {
    localStorage.setItem('tw:draft:c2', JSON.stringify({ body: 'for c2' }));
    const { rerender } = setup();
    type('for c1');
    rerender({ conversationId: 'c2' });
    expect(box().value).toBe('for c2');
    rerender({ conversationId: 'c1' });
    expect(box().value).toBe('for c1');
  });

  it('Enter that confirms an input method composition neither sends nor picks; Shift+Enter does not send', () => {
    const { onSend } = setup();
    type('안녕');
    enter({ isComposing: true });
    enter({ keyCode: 229 });
    enter({ shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
  });

  it('offers mentions and picks the active one with the keyboard', async () => {
    directory = [
      { memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' } as never,
      { memberId: 'q', kind: 'agent', name: 'Quill', handle: 'quill' } as never,
    ];
    setup();
    type('hey @');
    const menu = screen.getByRole('listbox', { name: 'Mention suggestions' });
    expect(menu.id).toBe('composer-mention-menu');
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Everyone in this conversation @everyonebroadcast',
      'Bruno @bruno',
      'Quill @quillagent',
    ]);
    expect(box().getAttribute('aria-activedescendant')).toBe('composer-mention-opt-0');
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    fireEvent.keyDown(box(), { key: 'ArrowDown' });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(box().value).toBe('hey @quill ');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('a picked or dismissed mention stays closed while the caret moves in it; typing opens it again', async () => {
    directory = [{ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' } as never];
    const { onSend } = setup();
    const menu = () => screen.queryByRole('listbox', { name: 'Mention suggestions' });
    fireEvent.change(box(), { target: { value: 'hi @br there', selectionStart: 6, selectionEnd: 6 } });
    expect(menu()).not.toBeNull();
    enter();
    expect(box().value).toBe('hi @bruno there');
    // The caret is put after the handle on the next tick; the browser then reports the selection.
    await waitFor(() => expect(box().selectionStart).toBe(9));
    fireEvent.select(box());
    expect(menu()).toBeNull();
    enter();
    await waitFor(() => expect(onSend).toHaveBeenCalledWith('hi @bruno there', [], expect.any(String)));

    await act(async () => undefined);
    type('ping @br');
    expect(menu()).not.toBeNull();
    fireEvent.keyDown(box(), { key: 'Escape' });
    box().setSelectionRange(7, 7);
    fireEvent.select(box());
    expect(menu()).toBeNull();
    type('ping @bru');
    expect(menu()).not.toBeNull();
  });

  it('Ctrl+K makes a link in the box and the key goes no further', () => {
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    setup();
    type('docs');
    box().setSelectionRange(0, 4);
    fireEvent.keyDown(box(), { key: 'k', ctrlKey: true });
    window.removeEventListener('keydown', outside);
    expect(box().value).toBe('[docs](url)');
    expect(outside).not.toHaveBeenCalled();
  });

  it('a text over the server limit says how much too long, and Enter keeps it and says why instead of sending', () => {
    const { onSend } = setup();
    const long = 'a'.repeat(40_000 + 1234);
    type(long);
    const line = () => document.getElementById('composer-too-long-c1');
    expect(line()?.textContent).toBe('Too long to send: 1,234 characters over the limit of 40,000.');
    expect(screen.getByRole('button', { name: 'Send' }).hasAttribute('disabled')).toBe(true);
    expect(box().getAttribute('aria-describedby')).toBe('composer-too-long-c1');
    enter();
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toContain('1,234 characters over');
    expect(box().value).toBe(long);
    // Back within the limit (surrounding spaces do not count), the line goes and Enter sends.
    type('  ' + 'a'.repeat(40_000) + '  ');
    expect(line()).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    enter();
    expect(onSend).toHaveBeenCalledWith('a'.repeat(40_000), [], expect.any(String));
  });

  it('a paste too long for storage is kept while moving to another conversation and back', () => {
    const { rerender } = setup({ conversationId: 'c9' });
    const huge = 'z'.repeat(500_000);
    type(huge);
    expect(readDraft('c9')).toBeNull();
    rerender({ conversationId: 'c2' });
    expect(box().value).toBe('');
    rerender({ conversationId: 'c9' });
    expect(box().value).toBe(huge);
    type('');
    rerender({ conversationId: 'c2' });
    rerender({ conversationId: 'c9' });
    expect(box().value).toBe('');
  });

  it('Ctrl+K without a selection leaves the box alone and goes on to the page (the search)', () => {
    const outside = vi.fn((e: KeyboardEvent) => e.defaultPrevented);
    window.addEventListener('keydown', outside);
    setup();
    type('docs');
    box().setSelectionRange(4, 4);
    fireEvent.keyDown(box(), { key: 'k', ctrlKey: true });
    window.removeEventListener('keydown', outside);
    expect(box().value).toBe('docs');
    expect(outside).toHaveBeenCalledTimes(1);
    expect(outside.mock.results[0]!.value).toBe(false);
  });

  it('drops an upload that finishes after the box moved to another conversation, and shows upload errors', async () => {
    const upload = deferred<{ status?: number; body?: unknown }>();
    stubServer({ 'POST /uploads': () => upload.promise });
    const { rerender } = setup();
    const file = new File(['x'], 'notes.txt', { type: 'text/plain' });
    fireEvent.change(screen.getByTestId('composer-file'), { target: { files: [file] } });
    rerender({ conversationId: 'c2' });
    const attachment: Attachment = { key: 'k1', name: 'notes.txt', contentType: 'text/plain', size: 1, url: '/files/k1' };
    await act(async () => upload.resolve({ body: attachment }));
    expect(screen.queryByRole('button', { name: 'Remove attachment notes.txt' })).toBeNull();

    stubServer({ 'POST /uploads': { body: attachment } });
    fireEvent.change(screen.getByTestId('composer-file'), { target: { files: [file] } });
    await screen.findByRole('button', { name: 'Remove attachment notes.txt' });

    stubServer({ 'POST /uploads': { status: 413, body: { error: 'storage_quota_exceeded' } } });
    fireEvent.change(screen.getByTestId('composer-file'), { target: { files: [file] } });
    expect((await screen.findByRole('alert')).textContent).toContain('Storage is full.');
    expect(screen.getByRole('link', { name: 'Manage storage' }).getAttribute('href')).toBe('/settings/billing');
  });

  it('a spectator gets the notice instead of the box', () => {
    setup({}, { ...ME, spectator: true });
    expect(screen.queryByRole('textbox', { name: 'Message' })).toBeNull();
    expect(screen.getByRole('link', { name: 'Get Tidewren' }).getAttribute('href')).toBe('/signup');
  });
});
