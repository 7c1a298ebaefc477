import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { conv } from '../../../tests/fakes/conversation-data';
import { OPENING_FOCUS_MS, RenameDialog } from './channel-dialogs';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

afterEach(cleanup);

function open() {
  const qc = testQueryClient();
  renderWithProviders(
    <>
      <button type="button">Channel actions</button>
      <RenameDialog conversation={conv('c1', { name: 'drafts', topic: 'old topic' })} onClose={() => undefined} />
    </>,
    { client: qc, path: false },
  );
  const dialog = screen.getByRole('dialog', { name: 'Rename channel' });
  const name = dialog.querySelector('input')!;
  const topic = dialog.querySelector('textarea')!;
  // The page behind a modal dialog is hidden from the accessibility tree; the button is found by its text.
  const menuButton = screen.getByText('Channel actions');
  return { name, topic, menuButton };
}

describe('RenameDialog', () => {
  it('opens on the name field, which takes the focus back from a menu closing behind it', async () => {
    const { name, menuButton } = open();
    expect(name.value).toBe('drafts');
    await waitFor(() => expect(document.activeElement).toBe(name));

    // The menu hands the focus back to its button just after the dialog opened.
    act(() => menuButton.focus());
    await waitFor(() => expect(document.activeElement).toBe(name));

    // Or drops it on nothing.
    act(() => name.blur());
    await waitFor(() => expect(document.activeElement).toBe(name));
  });

  it('leaves the focus where the user moves it inside the dialog, and stops reclaiming after a while', () => {
    // The dialog looks at the focus once a frame for a while after opening: frames and the clock are the
    // test's, so "a while" is the dialog's own time and not the machine's.
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    try {
      const { name, topic, menuButton } = open();
      act(() => vi.advanceTimersByTime(100));
      expect(document.activeElement).toBe(name);
      act(() => topic.focus());
      act(() => vi.advanceTimersByTime(100));
      expect(document.activeElement).toBe(topic);

      act(() => vi.advanceTimersByTime(OPENING_FOCUS_MS));
      act(() => menuButton.focus());
      act(() => vi.advanceTimersByTime(100));
      expect(document.activeElement).toBe(menuButton);
    } finally {
      vi.useRealTimers();
    }
  });
});
