import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cacheMembers } from '../../../tests/fakes/members';
import { anchorGone, HOVER_CARD_CLOSE_MS, HOVER_CARD_OPEN_MS } from './popup-floats';
import { HoverCard, Tooltip } from './popups';
import { TestProviders, testQueryClient } from '../../../tests/render';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  directory = [];
});

/** The member directory the next rendered card finds in its query cache. */
let directory: unknown[] = [];
function Members({ children }: { children: ReactNode }) {
  const [client] = useState(() => {
    const qc = testQueryClient();
    if (directory.length > 0) cacheMembers(qc, directory);
    return qc;
  });
  return (
    <TestProviders client={client} path={false}>
      {children}
    </TestProviders>
  );
}

const wait = async (ms: number) => {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
};

describe('HoverCard', () => {
  it('shows the child bare for a member outside the directory', () => {
    render(
      <HoverCard memberId="ghost">
        <button type="button">Ghost</button>
      </HoverCard>,
      { wrapper: Members },
    );
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'Ghost' }));
    expect(screen.getByRole('button', { name: 'Ghost' })).toBeTruthy();
    expect(document.querySelector('.tw-hovercard')).toBeNull();
  });

  it('opens after 350 ms of hovering, with the agent\'s state, and closes 120 ms after leaving', async () => {
    directory = [
      { memberId: 'q', kind: 'agent', agentId: 'a1', name: 'Quill', handle: 'quill', title: 'Writing agent', brief: 'Drafts notes', status: 'paused', avatarColor: 'x' },
    ];
    render(
      <HoverCard memberId="q">
        <button type="button">Quill</button>
      </HoverCard>,
      { wrapper: Members },
    );
    const child = screen.getByRole('button', { name: 'Quill' });
    fireEvent.mouseEnter(child);
    fireEvent.mouseMove(child);
    await wait(HOVER_CARD_OPEN_MS - 50);
    expect(document.querySelector('.tw-hovercard')).toBeNull();
    await wait(60);
    const card = document.querySelector('.tw-hovercard')!;
    expect(card.textContent).toContain('@quill');
    expect(card.textContent).toContain('offline');
    expect(card.textContent).toContain('Drafts notes');
    expect(card.textContent).toContain('Click avatar or name for full profile');
    fireEvent.mouseLeave(child);
    await wait(HOVER_CARD_CLOSE_MS + 10);
    expect(document.querySelector('.tw-hovercard')).toBeNull();
  });

  it('opens again on each later hover, and the child keeps its own pointer handler and its node', async () => {
    directory = [{ memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno' }];
    const entered = vi.fn();
    render(
      <HoverCard memberId="b">
        <button type="button" onMouseEnter={entered}>
          Bruno
        </button>
      </HoverCard>,
      { wrapper: Members },
    );
    const child = screen.getByRole('button', { name: 'Bruno' });
    for (let round = 1; round <= 2; round++) {
      fireEvent.mouseEnter(child);
      fireEvent.mouseMove(child);
      await wait(HOVER_CARD_OPEN_MS + 10);
      expect(document.querySelector('.tw-hovercard')?.textContent).toContain('@bruno');
      fireEvent.mouseLeave(child);
      await wait(HOVER_CARD_CLOSE_MS + 10);
      expect(document.querySelector('.tw-hovercard')).toBeNull();
    }
    expect(entered).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Bruno' })).toBe(child);
  });

  it.each([
    ['active', 3_600_000, true],
    ['expired', -60_000, false],
  ])('a person\'s %s status shows on the card only while it lasts', async (_name, offset, shown) => {
    const person = { memberId: 'b', kind: 'user', name: 'Bruno', handle: 'bruno', statusEmoji: '🎧', statusText: 'Focus time' };
    directory = [{ ...person, statusExpiresAt: new Date(Date.now() + offset).toISOString() }];
    render(
      <HoverCard memberId="b">
        <button type="button">Bruno</button>
      </HoverCard>,
      { wrapper: Members },
    );
    const child = screen.getByRole('button', { name: 'Bruno' });
    fireEvent.mouseEnter(child);
    fireEvent.mouseMove(child);
    await wait(HOVER_CARD_OPEN_MS + 10);
    const card = document.querySelector('.tw-hovercard')!;
    expect(card.textContent).toContain('@bruno');
    expect(card.textContent!.includes('🎧 Focus time')).toBe(shown);
    if (shown) expect(card.textContent).toMatch(/Clears /);
  });
});

describe('Tooltip', () => {
  it('opens after its delay', async () => {
    render(
      <Tooltip content="reacted with 🎉">
        <button type="button">🎉 2</button>
      </Tooltip>,
    );
    const child = screen.getByRole('button', { name: '🎉 2' });
    fireEvent.mouseEnter(child);
    fireEvent.mouseMove(child);
    await wait(100);
    expect(screen.queryByRole('tooltip')).toBeNull();
    await wait(30);
    expect(screen.getByRole('tooltip').textContent).toBe('reacted with 🎉');
  });

  it('closes on a press of its anchor and stays closed until the pointer leaves; the anchor keeps its own handler', async () => {
    const clicked = vi.fn();
    render(
      <Tooltip content="reacted with 🎉">
        <button type="button" onPointerDown={clicked}>🎉 2</button>
      </Tooltip>,
    );
    const child = screen.getByRole('button', { name: '🎉 2' });
    fireEvent.mouseEnter(child);
    fireEvent.mouseMove(child);
    await wait(130);
    expect(screen.getByRole('tooltip')).toBeTruthy();
    fireEvent.pointerDown(child);
    expect(clicked).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.mouseMove(child);
    await wait(130);
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerLeave(child);
    fireEvent.mouseLeave(child);
    fireEvent.mouseEnter(child);
    fireEvent.mouseMove(child);
    await wait(130);
    expect(screen.getByRole('tooltip')).toBeTruthy();
  });

  it.each([
    ['hover, the pointer then held still', (child: HTMLElement) => fireEvent.mouseEnter(child), 130],
    ['keyboard focus', (child: HTMLElement) => act(() => child.focus()), 10],
  ] as const)('opens on the first %s, described by what it says, the anchor named as before', async (_name, arrive, after) => {
    render(
      <Tooltip content="reacted with 👍">
        <button type="button" aria-label="👍 1 reaction">👍 1</button>
      </Tooltip>,
    );
    const child = screen.getByRole('button', { name: '👍 1 reaction' });
    expect(child.getAttribute('aria-describedby')).toBeNull();
    fireEvent.keyDown(child, { key: 'Tab' });
    arrive(child);
    await wait(after);
    const tip = screen.getByRole('tooltip');
    expect(tip.textContent).toBe('reacted with 👍');
    expect(screen.getByRole('button', { name: '👍 1 reaction', description: 'reacted with 👍' })).toBe(child);
  });

  it('stays closed when the pointer left before its delay, and opens on the next hover', async () => {
    render(
      <Tooltip content="reacted with 👍">
        <button type="button">👍 1</button>
      </Tooltip>,
    );
    const child = screen.getByRole('button', { name: '👍 1' });
    fireEvent.mouseEnter(child);
    fireEvent.mouseLeave(child);
    await wait(200);
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.mouseEnter(child);
    await wait(130);
    expect(screen.getByRole('tooltip')).toBeTruthy();
  });

  it('closes when focus leaves its anchor', async () => {
    render(
      <Tooltip content="Pin">
        <button type="button">📌</button>
      </Tooltip>,
    );
    const child = screen.getByRole('button', { name: '📌' });
    act(() => child.focus());
    await wait(10);
    expect(screen.getByRole('tooltip')).toBeTruthy();
    act(() => child.blur());
    await wait(10);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

describe('a popup hovered or focused before its code is there', () => {
  // A fresh copy of the module, as a page has it before the popups' code is loaded.
  it.each([
    ['hover, the pointer then held still', (child: HTMLElement) => fireEvent.mouseEnter(child)],
    ['keyboard focus', (child: HTMLElement) => act(() => child.focus())],
  ] as const)('a tooltip opens on the first %s once its code comes', async (_name, arrive) => {
    vi.resetModules();
    const fresh = await import('./popups');
    render(
      <fresh.Tooltip content="reacted with 🎉">
        <button type="button">🎉 1</button>
      </fresh.Tooltip>,
    );
    const child = screen.getByRole('button', { name: '🎉 1' });
    fireEvent.keyDown(child, { key: 'Tab' });
    arrive(child);
    await act(() => fresh.popupCode.preload());
    await wait(130);
    expect(screen.getByRole('tooltip').textContent).toBe('reacted with 🎉');
  });
});

describe('anchorGone', () => {
  it('tells a detached, moved or covered anchor from one in place', () => {
    const anchor = document.createElement('button');
    document.body.append(anchor);
    const at = anchor.getBoundingClientRect();
    expect(anchorGone(anchor, at, null)).toBe(false);
    expect(anchorGone(anchor, { left: at.left + 40, top: at.top }, null)).toBe(true);
    anchor.remove();
    expect(anchorGone(anchor, at, null)).toBe(true);
  });
});
