import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { LiveRegion } from './live-region';
import { Modal } from './modal';
import { OverflowMenu } from './overflow-menu';
import { showToast, Toasts } from './toast';

afterEach(cleanup);

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), textarea, select, [tabindex]';

/** Tab or Shift+Tab as the browser does it: the next element in the document's tab order takes the focus. */
function tab(back = false) {
  const order = [...document.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest('[inert]') && !el.closest('[hidden]'),
  );
  const at = order.indexOf(document.activeElement as HTMLElement);
  const next = order[(at + (back ? -1 : 1) + order.length) % order.length]!;
  act(() => next.focus());
}

function DialogOpener() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button">Before</button>
      <button type="button" onClick={() => setOpen(true)}>
        Open dialog
      </button>
      <button type="button">After</button>
      {open ? (
        <Modal label="Rename" onClose={() => setOpen(false)}>
          <input aria-label="Name" />
          <button type="button">Save</button>
        </Modal>
      ) : null}
    </>
  );
}

describe('Modal keeps the focus', () => {
  it('inside while open, however far Tab goes either way', async () => {
    render(<DialogOpener />);
    const opener = screen.getByRole('button', { name: 'Open dialog' });
    act(() => opener.focus());
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Rename' });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    const seen = new Set<string>();
    for (let i = 0; i < 6; i++) {
      tab();
      await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
      seen.add((document.activeElement as HTMLElement).getAttribute('aria-label') ?? document.activeElement!.textContent!);
    }
    for (let i = 0; i < 6; i++) {
      tab(true);
      await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    }
    expect(seen).toEqual(new Set(['Name', 'Save']));
  });

  it('and gives it back to what opened it when Escape closes it', async () => {
    render(<DialogOpener />);
    const opener = screen.getByRole('button', { name: 'Open dialog' });
    act(() => opener.focus());
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Rename' });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });
});

describe('OverflowMenu keeps the focus', () => {
  function renderMenu() {
    const chosen: string[] = [];
    render(
      <>
        <button type="button">Before</button>
        <OverflowMenu
          title="Channel actions"
          items={['Rename', 'Archive', 'Leave'].map((label) => ({ label, onSelect: () => chosen.push(label) }))}
        />
        <button type="button">After</button>
      </>,
    );
    return { chosen, trigger: screen.getByRole('button', { name: 'Channel actions' }) };
  }

  async function openByKeyboard(trigger: HTMLElement) {
    act(() => trigger.focus());
    fireEvent.keyDown(trigger, { key: 'ArrowDown' });
    const menu = await screen.findByRole('menu');
    await waitFor(() => expect(menu.contains(document.activeElement)).toBe(true));
    return menu;
  }

  it('on its items while open: the arrows move among them, and choosing one gives it back to the button', async () => {
    const { chosen, trigger } = renderMenu();
    const menu = await openByKeyboard(trigger);
    const active = () => document.activeElement!.textContent;
    const first = active();
    expect(first).toBe('Rename');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    await waitFor(() => expect(active()).toBe('Archive'));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    // The arrows go round within the menu, never out of it.
    await waitFor(() => expect(menu.contains(document.activeElement)).toBe(true));
    fireEvent.keyDown(document.activeElement!, { key: 'End' });
    await waitFor(() => expect(active()).toBe('Leave'));
    fireEvent.click(document.activeElement!);
    await waitFor(() => expect(chosen).toEqual(['Leave']));
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(trigger));
  });

  it('closes on Escape without choosing and gives the focus back to its button', async () => {
    const { chosen, trigger } = renderMenu();
    await openByKeyboard(trigger);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(trigger));
    expect(chosen).toEqual([]);
  });
});

describe('live regions announce each new text once', () => {
  it('a region keeps its node and its text across re-renders, and changes only for a new text', () => {
    const { container, rerender } = render(<LiveRegion text="Ada: lunch?" />);
    const region = container.querySelector('[aria-live]')!;
    expect(region.getAttribute('role')).toBe('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    const mutations: MutationRecord[] = [];
    const observer = new MutationObserver((list) => mutations.push(...list));
    observer.observe(region, { subtree: true, childList: true, characterData: true });
    rerender(<LiveRegion text="Ada: lunch?" />);
    rerender(<LiveRegion text="Ada: lunch?" />);
    expect(mutations.splice(0).length + observer.takeRecords().length).toBe(0);
    rerender(<LiveRegion text="Bruno: yes" />);
    expect(container.querySelector('[aria-live]')).toBe(region);
    expect(region.textContent).toBe('Bruno: yes');
    expect(mutations.length + observer.takeRecords().length).toBeGreaterThan(0);
    observer.disconnect();
    rerender(<LiveRegion text="Disk full" assertive />);
    expect(region.getAttribute('aria-live')).toBe('assertive');
  });

  it('the toast host is one region that a re-render leaves alone', () => {
    const { rerender } = render(<Toasts />);
    act(() => showToast('Link copied'));
    const hosts = document.body.querySelectorAll('.tw-toast-host');
    expect(hosts).toHaveLength(1);
    const host = hosts[0]!;
    const observer = new MutationObserver(() => undefined);
    observer.observe(host, { subtree: true, childList: true, characterData: true });
    rerender(<Toasts />);
    expect(observer.takeRecords()).toHaveLength(0);
    expect(host.textContent).toBe('Link copied');
    observer.disconnect();
  });
});
