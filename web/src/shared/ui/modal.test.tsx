import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(cleanup);

/** The dialog as a page that has not loaded the dialog's code yet has it: a fresh copy of the module. */
let Modal: typeof import('./modal').Modal;
beforeEach(async () => {
  vi.resetModules();
  ({ Modal } = await import('./modal'));
});

function Opener() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Rename…
      </button>
      <button type="button">After</button>
      {open ? (
        <Modal label="Rename" onClose={() => setOpen(false)}>
          <input aria-label="Name" />
        </Modal>
      ) : null}
    </>
  );
}

describe('a dialog opened before its code is there', () => {
  it('shows with the focus inside, keeps it there, and gives it back to its opener on Escape', async () => {
    render(<Opener />);
    const opener = screen.getByRole('button', { name: 'Rename…' });
    act(() => opener.focus());
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'Rename' });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    expect(screen.queryByRole('button', { name: 'After' })).toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });
});
