import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { statusLabel, type StatusFields } from './status-model';
import { StatusEmoji, StatusLine } from './status-views';

const now = new Date(2026, 4, 10, 12, 0).getTime();
const at = (h: number, m = 0, dayOffset = 0) => new Date(2026, 4, 10 + dayOffset, h, m).toISOString();
const tx = (phrase: string, values?: Record<string, string>) => phrase.replace(/\{(\w+)\}/g, (w, n: string) => values?.[n] ?? w);

afterEach(() => cleanup());

describe('status label', () => {
  it.each<[string, StatusFields, RegExp | null]>([
    ['no expiry', { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: null }, /^Status: 🎉 Launch day$/],
    ['clears later today', { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: at(17, 30) }, /^Status: 🎉 Launch day, clears at \S*5:30/],
    ['clears on another day', { statusEmoji: null, statusText: 'Away', statusExpiresAt: at(9, 0, 2) }, /^Status: Away, clears Tue, May 12, \S*9:00/],
    ['expired', { statusEmoji: '🎉', statusText: 'Launch day', statusExpiresAt: at(11, 59) }, null],
    ['nothing set', { statusEmoji: null, statusText: null, statusExpiresAt: null }, null],
  ])('%s', (_name, status, label) => {
    const text = statusLabel(status, now, 'en', tx);
    if (label === null) expect(text).toBeNull();
    else expect(text).toMatch(label);
  });
});

describe('StatusEmoji', () => {
  it('shows the emoji of an active status titled with its label, and nothing once it expired', () => {
    const soon = new Date(Date.now() + 3_600_000).toISOString();
    const past = new Date(Date.now() - 60_000).toISOString();
    const { container, rerender } = render(<StatusEmoji status={{ statusEmoji: '🌴', statusText: 'Off', statusExpiresAt: soon }} />);
    const mark = container.querySelector('.status-emoji');
    expect(mark?.textContent).toBe('🌴');
    expect(mark?.getAttribute('title')).toMatch(/^Status: 🌴 Off, clears /);
    rerender(<StatusEmoji status={{ statusEmoji: '🌴', statusText: 'Off', statusExpiresAt: past }} />);
    expect(container.querySelector('.status-emoji')).toBeNull();
  });
});

describe('StatusLine', () => {
  it('shows emoji, text and when it clears, then nothing once the expiry has passed', () => {
    vi.useFakeTimers();
    try {
      const start = new Date(2026, 4, 10, 12, 0).getTime();
      vi.setSystemTime(start);
      const until = new Date(start + 60_000).toISOString();
      const { container } = render(<StatusLine status={{ statusEmoji: '📅', statusText: 'In a meeting', statusExpiresAt: until }} />);
      expect(container.textContent).toMatch(/^📅 In a meeting · Clears at \S*12:01/);
      act(() => vi.advanceTimersByTime(60_000 + 50));
      expect(container.textContent).toBe('');
    } finally {
      vi.useRealTimers();
    }
  });
});
