import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MessageEdit } from './message-edit';

afterEach(cleanup);

function setup() {
  const onSave = vi.fn();
  const onCancel = vi.fn();
  function Host() {
    const [text, setText] = useState('draft');
    return <MessageEdit value={text} onChange={setText} onSave={onSave} onCancel={onCancel} />;
  }
  render(<Host />);
  return { onSave, onCancel, box: screen.getByRole('textbox', { name: 'Edit message' }) as HTMLTextAreaElement };
}

describe('the edit box of a message', () => {
  it.each([
    ['Enter saves', { key: 'Enter' }, 'save'],
    ['Escape cancels', { key: 'Escape' }, 'cancel'],
    ['Shift+Enter only starts a new line', { key: 'Enter', shiftKey: true }, 'none'],
    ['Enter confirming a composition does nothing', { key: 'Enter', isComposing: true }, 'none'],
  ] as const)('%s', (_label, key, outcome) => {
    const { onSave, onCancel, box } = setup();
    const event = fireEvent.keyDown(box, key);
    expect(onSave).toHaveBeenCalledTimes(outcome === 'save' ? 1 : 0);
    expect(onCancel).toHaveBeenCalledTimes(outcome === 'cancel' ? 1 : 0);
    // Shift+Enter keeps its default, the new line.
    if (outcome === 'none' && key.key === 'Enter' && 'shiftKey' in key) expect(event).toBe(true);
  });

  it('keeps the buttons: Save and Cancel', () => {
    const { onSave, onCancel } = setup();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});
