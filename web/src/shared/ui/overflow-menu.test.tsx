import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(cleanup);

/** The menu as a page that has not loaded the menu's code yet has it: a fresh copy of the module. */
let OverflowMenu: typeof import('./overflow-menu').OverflowMenu;
beforeEach(async () => {
  vi.resetModules();
  ({ OverflowMenu } = await import('./overflow-menu'));
});

function renderMenu() {
  const chosen: string[] = [];
  render(
    <>
      <button type="button">Before</button>
      <OverflowMenu title="Channel actions" items={['Rename', 'Archive', 'Leave'].map((label) => ({ label, onSelect: () => chosen.push(label) }))} />
    </>,
  );
  return { chosen, button: () => screen.getByRole('button', { name: 'Channel actions' }) };
}

const attributes = (el: Element) => Object.fromEntries([...el.attributes].filter((a) => a.name !== 'id').map((a) => [a.name, a.value]));

describe('an overflow menu opened before its code is there', () => {
  it('draws its button as the menu trigger is drawn', async () => {
    const { button } = renderMenu();
    const before = attributes(button());
    expect(before).toMatchObject({ 'aria-haspopup': 'menu', 'aria-expanded': 'false', title: 'Channel actions' });
    const loaded = await import('./overflow-menu');
    await loaded.overflowMenuCode.preload();
    cleanup();
    render(<loaded.OverflowMenu title="Channel actions" items={[]} />);
    expect(attributes(button())).toEqual(before);
  });

  it.each([
    ['a press without a pointer', (button: HTMLElement) => fireEvent.click(button), null],
    ['Enter', (button: HTMLElement) => {
      fireEvent.keyDown(button, { key: 'Enter' });
      fireEvent.click(button, { detail: 0 });
    }, 'Rename'],
    ['the down arrow', (button: HTMLElement) => fireEvent.keyDown(button, { key: 'ArrowDown' }), 'Rename'],
  ] as const)('opens on %s, takes the focus, and gives it back to its button on Escape', async (_name, press, focusedItem) => {
    const { chosen, button } = renderMenu();
    act(() => button().focus());
    press(button());
    const menu = await screen.findByRole('menu');
    await waitFor(() => expect(menu.contains(document.activeElement)).toBe(true));
    if (focusedItem) await waitFor(() => expect(document.activeElement!.textContent).toBe(focusedItem));
    expect(button().getAttribute('aria-expanded')).toBe('true');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(button()));
    expect(chosen).toEqual([]);
  });

  it('chooses an item, and opens again on the next press', async () => {
    const { chosen, button } = renderMenu();
    fireEvent.click(button());
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Archive' }));
    await waitFor(() => expect(chosen).toEqual(['Archive']));
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    fireEvent.click(button());
    await screen.findByRole('menu');
  });
});
