import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Avatar, avatarInitial } from './avatar';
import { BrandLockup } from './brand-lockup';
import { Modal } from './modal';
import { OverflowMenu } from './overflow-menu';
import { showToast, Toasts, TOAST_MS } from './toast';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Avatar', () => {
  it.each([
    ['  ada', 'A'],
    ['émile', 'É'],
    ['', '?'],
    [null, '?'],
    ['   ', '?'],
  ])('the initial of %j is %s', (name, initial) => {
    expect(avatarInitial(name)).toBe(initial);
  });

  it('classes by kind and size, and places the presence dot', () => {
    const { container } = render(
      <>
        <Avatar name="Ada" size="lg" status="online" />
        <Avatar name="Bot" agent size="sm" status="working" />
        <Avatar name="Bot" agent status="idle" />
        <Avatar name="Bea" status="away" />
      </>,
    );
    const avatars = [...container.querySelectorAll('.av')];
    expect(avatars.map((a) => a.className)).toEqual(['av lg', 'av agent sm', 'av agent', 'av']);
    expect(avatars.map((a) => a.querySelector('.pres')!.className)).toEqual(['pres on', 'pres agent working', 'pres agent', 'pres off']);
  });

  it('falls back to the initial when the photo fails, and tries a new address again', () => {
    const { container, rerender } = render(<Avatar name="Ada" photoUrl="/files/a.png" />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('alt')).toBe('Ada profile photo');
    expect(img.getAttribute('loading')).toBe('lazy');
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('A');
    rerender(<Avatar name="Ada" photoUrl="/files/b.png" />);
    expect(container.querySelector('img')!.getAttribute('src')).toBe('/files/b.png');
    rerender(<Avatar name="" photoUrl="/files/c.png" />);
    expect(container.querySelector('img')!.getAttribute('alt')).toBe('Member profile photo');
  });
});

describe('BrandLockup', () => {
  it('uses the small mark below 64 pixels', () => {
    const { container, rerender } = render(<BrandLockup />);
    expect(container.querySelector('img')!.getAttribute('src')).toBe('/logo-mark-sm.svg');
    expect(container.querySelector('img')!.getAttribute('width')).toBe('24');
    rerender(<BrandLockup size={64} className="big" />);
    expect(container.querySelector('img')!.getAttribute('src')).toBe('/logo-mark.svg');
    expect(container.querySelector('.brand')!.className).toBe('brand big');
    expect(container.querySelector('.brand')!.textContent).toBe('Tidewren');
  });
});

describe('toasts', () => {
  it('shows one toast at a time; a newer one gets its full time and the older never returns', () => {
    vi.useFakeTimers();
    render(<Toasts />);
    const host = document.body.querySelector('.tw-toast-host')!;
    expect(host.getAttribute('role')).toBe('status');
    expect(host.getAttribute('aria-live')).toBe('polite');
    act(() => showToast('first'));
    expect(host.textContent).toBe('first');
    act(() => vi.advanceTimersByTime(1000));
    act(() => showToast('second'));
    expect(host.querySelectorAll('.tw-toast')).toHaveLength(1);
    expect(host.textContent).toBe('second');
    act(() => vi.advanceTimersByTime(TOAST_MS - 1));
    expect(host.textContent).toBe('second');
    act(() => vi.advanceTimersByTime(1));
    expect(host.querySelector('.tw-toast')).toBeNull();
  });
});

describe('OverflowMenu', () => {
  it('lists the items in order, and only an enabled item can be chosen', async () => {
    const pick = vi.fn();
    const never = vi.fn();
    render(
      <OverflowMenu
        items={[
          { label: 'Edit', onSelect: pick },
          { label: 'Locked', disabled: true, onSelect: never },
          { label: 'Delete', danger: true, icon: <b>x</b>, onSelect: pick },
        ]}
      />,
    );
    const trigger = screen.getByRole('button', { name: 'More' });
    expect(trigger.className).toBe('tb-btn inline-flex items-center gap-1');
    fireEvent.click(trigger);
    const items = await screen.findAllByRole('menuitem');
    expect(items.map((i) => [i.textContent, i.className])).toEqual([
      ['Edit', 'menu-item'],
      ['Locked', 'menu-item'],
      ['xDelete', 'menu-item danger'],
    ]);
    expect(items[2]!.querySelector('.menu-icon')).not.toBeNull();
    fireEvent.click(items[1]!);
    expect(never).not.toHaveBeenCalled();
    fireEvent.click(items[0]!);
    expect(pick).toHaveBeenCalledTimes(1);
  });
});

describe('Modal', () => {
  it('is open while mounted; Escape asks the caller to close it', async () => {
    const onClose = vi.fn();
    render(
      <Modal onClose={onClose} label="New workspace" className="wide">
        <button type="button">Inside</button>
      </Modal>,
    );
    const dialog = await screen.findByRole('dialog', { name: 'New workspace' });
    expect(dialog.className).toContain('tw-modal-pop wide');
    expect(document.body.querySelector('.tw-modal-backdrop')).not.toBeNull();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
