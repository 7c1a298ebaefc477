import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NoticeBar, NOTICE_MS } from './notice-bar';
import { useShellStore } from '../../host/shell-store';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useShellStore.setState({ secretDown: false, notice: null });
});

describe('NoticeBar', () => {
  it('shows nothing without a notice', () => {
    const { container } = render(<NoticeBar />);
    expect(container.querySelector('.tw-notice-bar')).toBeNull();
    expect(screen.getAllByRole('status').map((region) => region.textContent)).toEqual(['', '']);
  });

  it('keeps the keychain warning until dismissed, beside a notice that clears itself', () => {
    vi.useFakeTimers();
    render(<NoticeBar />);
    act(() => {
      useShellStore.getState().setSecretDown(true);
      useShellStore.getState().setNotice('not_found');
    });
    const bar = document.querySelector('.tw-notice-bar')!;
    expect([...bar.children].map((c) => c.querySelector('.tw-notice-text')!.textContent)).toEqual([
      "Couldn't save your sign-in on this device. You'll need to sign in again after closing the app.",
      'That conversation could not be found.',
    ]);
    // Each kind is announced by a region of its own, which a later notice or its end leaves alone.
    const regions = () => screen.getAllByRole('status').map((region) => region.textContent);
    expect(regions()).toEqual([
      "Couldn't save your sign-in on this device. You'll need to sign in again after closing the app.",
      'That conversation could not be found.',
    ]);
    act(() => vi.advanceTimersByTime(NOTICE_MS));
    expect(useShellStore.getState().notice).toBeNull();
    expect(regions()).toEqual([
      "Couldn't save your sign-in on this device. You'll need to sign in again after closing the app.",
      '',
    ]);
    expect(bar.children).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(useShellStore.getState().secretDown).toBe(false);
  });

  it('a different notice gets its full time; the same one raised again is not extended', () => {
    vi.useFakeTimers();
    render(<NoticeBar />);
    act(() => useShellStore.getState().setNotice('other_workspace'));
    act(() => vi.advanceTimersByTime(4000));
    act(() => useShellStore.getState().setNotice('not_found'));
    act(() => vi.advanceTimersByTime(4000));
    expect(useShellStore.getState().notice).toBe('not_found');
    act(() => useShellStore.getState().setNotice('not_found'));
    act(() => vi.advanceTimersByTime(2000));
    expect(useShellStore.getState().notice).toBeNull();
  });
});
