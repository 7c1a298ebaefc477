import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubServer } from '../../../tests/fakes/server-stub';
import { ImageCards } from './image-card-grid';
import { LinkPreviews, PREVIEW_WAIT_MS } from './link-previews';
import { TranslationNotice, useMessageTranslation } from './translation-notice';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('ImageCards', () => {
  it('links each card to its link or picture, labels it and loads the picture through the proxy', () => {
    render(
      <ImageCards
        cards={[
          { url: 'https://img.example.com/a.png', title: 'Harbor', source: 'Archive', link: 'https://example.com/a' },
          { url: 'https://IMG.example.com/b.png' },
        ]}
      />,
    );
    const first = screen.getByRole('link', { name: 'Harbor' });
    expect(first.getAttribute('href')).toBe('https://example.com/a');
    expect(first.getAttribute('rel')).toBe('noopener noreferrer');
    expect(first.getAttribute('target')).toBe('_blank');
    expect(screen.getByText('Archive')).toBeTruthy();
    const second = screen.getByRole('link', { name: 'img.example.com' });
    expect(second.getAttribute('href')).toBe('https://IMG.example.com/b.png');
    const img = first.querySelector('img')!;
    expect(img.getAttribute('src')).toContain('/image-proxy?url=' + encodeURIComponent('https://img.example.com/a.png'));
    expect(img.getAttribute('loading')).toBe('lazy');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
  });

  it('shows "Image unavailable" when the picture fails', () => {
    render(<ImageCards cards={[{ url: 'https://img.example.com/a.png', alt: 'A boat' }]} />);
    const card = screen.getByRole('link', { name: 'A boat' });
    expect(card.parentElement!.className).toContain('single');
    fireEvent.error(card.querySelector('img')!);
    expect(screen.getByText('Image unavailable')).toBeTruthy();
    expect(card.querySelector('img')).toBeNull();
  });
});

describe('LinkPreviews', () => {
  it('asks after the wait and shows the preview; spectators get none', async () => {
    vi.useFakeTimers();
    const server = stubServer({
      'GET /link-preview': { body: { preview: { host: 'docs.example.org', title: 'Getting started', siteName: 'Example Docs', description: 'Install it.' } } },
    });
    const body = 'read https://docs.example.org/guide and https://docs.example.org/guide#part';
    const { rerender } = render(<LinkPreviews body={body} spectator={false} memberId="M-wait" />);
    await act(async () => vi.advanceTimersByTime(PREVIEW_WAIT_MS - 1));
    expect(server.requests).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    const card = await screen.findByRole('link', { name: /Getting started/ });
    expect(server.requests).toHaveLength(1);
    expect(card.getAttribute('href')).toBe('https://docs.example.org/guide');
    expect(card.textContent).toContain('Example Docs · docs.example.org');
    expect(card.textContent).toContain('Install it.');
    rerender(<LinkPreviews body={body} spectator memberId="M-wait" />);
    expect(screen.queryByRole('link')).toBeNull();
  });

  it('draws a preview it already holds with the row, without waiting or asking again', async () => {
    const server = stubServer({ 'GET /link-preview': { body: { preview: { host: 'held.example.org', title: 'Held', siteName: 'Held Docs' } } } });
    const body = 'see https://held.example.org/page';
    render(<LinkPreviews body={body} spectator={false} memberId="M-held" />);
    await screen.findByRole('link', { name: /Held/ }, { timeout: PREVIEW_WAIT_MS + 10_000 });
    cleanup();
    vi.useFakeTimers();
    render(<LinkPreviews body={body} spectator={false} memberId="M-held" />);
    // Drawn in the same pass as the message, no timer run.
    expect(screen.getByRole('link', { name: /Held/ }).getAttribute('href')).toBe('https://held.example.org/page');
    await act(async () => vi.advanceTimersByTime(PREVIEW_WAIT_MS * 2));
    expect(server.requests).toHaveLength(1);
  });

  it('shows a compact chip without a title, and nothing for no preview', async () => {
    let answered = false;
    stubServer({
      'GET /link-preview': (init) => {
        answered = true;
        return { body: { preview: null, method: String(init?.method) } };
      },
    });
    render(<LinkPreviews body="https://nothing.example.com/" spectator={false} memberId="M-none" />);
    // The page asks after the wait; once the server's "none" has come back, what it draws for that is nothing.
    await waitFor(() => expect(answered).toBe(true), { timeout: PREVIEW_WAIT_MS + 10_000 });
    for (let turn = 0; turn < 3; turn++) await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.queryByRole('link')).toBeNull();
    cleanup();
    stubServer({ 'GET /link-preview': { body: { preview: { host: 'chip.example.com', siteName: 'Chip', title: '', image: 'https://img.example.com/x.png' } } } });
    render(<LinkPreviews body="https://chip.example.com/" spectator={false} memberId="M-chip" />);
    const chip = await screen.findByRole('link', { name: /Chip/ }, { timeout: 2000 });
    expect(chip.className).toContain('chip');
    expect(chip.querySelector('img')).toBeNull();
  });
});

function Translatable({ bodyMd, language }: { bodyMd: string; language: string }) {
  const state = useMessageTranslation({ id: 'msg-' + bodyMd.length, memberId: 'M2', bodyMd }, language);
  return (
    <div>
      <button type="button" aria-pressed={state.shown} disabled={state.loading} onClick={state.toggle}>
        Translate
      </button>
      <p data-testid="body">{state.translation && !state.translation.same ? state.translation.text : bodyMd}</p>
      <TranslationNotice language={language} loading={state.loading} translation={state.translation} error={state.error} toggle={state.toggle} creditBlock={<span>Top up</span>} />
    </div>
  );
}

function Switcher() {
  const [body, setBody] = useState('hola amigos');
  return (
    <>
      <Translatable bodyMd={body} language="en" />
      <button type="button" onClick={() => setBody('hola amigos (editado)')}>
        edit
      </button>
    </>
  );
}

describe('translation in a message', () => {
  it('translates, shows the original again, and forgets the translation when the body changes', async () => {
    const server = stubServer({
      'POST /messages/msg-11/translate': { body: { text: 'hello friends', source: 'es' } },
      'POST /messages/msg-21/translate': { body: { text: 'hello friends (edited)', source: 'es' } },
    });
    render(<Switcher />);
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    expect(screen.getByRole('status').textContent).toBe('Translating…');
    await screen.findByText('Translated to English');
    expect(screen.getByTestId('body').textContent).toBe('hello friends');
    expect(server.requests[0]).toMatchObject({ method: 'POST', body: { target: 'en' } });
    fireEvent.click(screen.getByRole('button', { name: 'Show original' }));
    expect(screen.getByTestId('body').textContent).toBe('hola amigos');
    fireEvent.click(screen.getAllByRole('button', { name: 'Translate' })[0]!);
    await screen.findByText('Translated to English');
    expect(server.requests).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'edit' }));
    expect(screen.queryByText('Translated to English')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    await waitFor(() => expect(screen.getByTestId('body').textContent).toBe('hello friends (edited)'));
    expect(server.requests).toHaveLength(2);
  });

  it.each([
    [{ status: 402, body: {} }, "Translation uses your team's credit. Add credit to keep translating.", true],
    [{ status: 503, body: { error: 'translate_unavailable' } }, "Translation isn't available right now.", false],
    [{ status: 503, body: { error: 'translate_busy' } }, "Couldn't translate this message. Try again.", true],
  ])('a failure %o shows its sentence', async (answer, text, retry) => {
    stubServer({ 'POST /messages/msg-5/translate': answer });
    render(<Translatable bodyMd={'x'.repeat(5) + ''} language="en" />);
    fireEvent.click(screen.getByRole('button', { name: 'Translate' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain(text);
    expect(screen.getAllByRole('button', { name: 'Translate' })).toHaveLength(retry ? 2 : 1);
    expect(screen.queryByText('Top up') !== null).toBe(answer.status === 402);
  });

  it('says when the message is already in the language', () => {
    render(<TranslationNotice language="ko" loading={false} translation={{ ok: true, text: '안녕', source: 'ko', same: true }} error={null} toggle={() => {}} />);
    expect(screen.getByText('This message is already in your language.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Close' })).toBeTruthy();
  });
});
