import { describe, expect, it } from 'vitest';
import { createPaneStore } from './pane-store';
import { DETAILS_WIDTH_KEY, readPaneWidth, THREAD_WIDTH_KEY } from './pane-width';

class MemoryStorage {
  items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

function setup(stored: Record<string, string> = {}) {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
  const store = createPaneStore({ storage: storage as unknown as Storage });
  return { storage, store };
}

describe('stored pane widths', () => {
  it.each([
    ['missing', undefined, 320],
    ['empty', '', 320],
    ['not a number', 'wide', 320],
    ['infinite', 'Infinity', 320],
    ['too wide', '900', 720],
    ['too narrow', '100', 280],
    ['in range', '512', 512],
  ])('%s reads as expected', (_name, stored, expected) => {
    const { store } = setup(stored === undefined ? {} : { [DETAILS_WIDTH_KEY]: stored });
    expect(store.getState().detailsWidth).toBe(expected);
    expect(store.getState().threadWidth).toBe(440);
  });

  it('a storage that throws gives the default', () => {
    const throwing = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
    expect(readPaneWidth(throwing, THREAD_WIDTH_KEY, 440)).toBe(440);
  });

  it('set widths are rounded, clamped and stored as decimal text', () => {
    const { store, storage } = setup();
    store.getState().setDetailsWidth(279.6);
    expect(store.getState().detailsWidth).toBe(280);
    expect(storage.getItem(DETAILS_WIDTH_KEY)).toBe('280');
    store.getState().setThreadWidth(1000);
    expect(store.getState().threadWidth).toBe(720);
    expect(storage.getItem(THREAD_WIDTH_KEY)).toBe('720');
  });

  it('a failed write still sets the width', () => {
    const store = createPaneStore({
      storage: { getItem: () => null, setItem: () => { throw new Error('quota'); } } as unknown as Storage,
    });
    store.getState().setThreadWidth(500);
    expect(store.getState().threadWidth).toBe(500);
  });
});

describe('panes', () => {
  it('the thread pane and the details panel close each other', () => {
    const { store } = setup();
    store.getState().openDetails('m1');
    store.getState().openThread('c1', 'root');
    expect(store.getState()).toMatchObject({ detailsMemberId: null, threadConvId: 'c1', threadRootId: 'root' });
    store.getState().openDetails('m2');
    expect(store.getState()).toMatchObject({ detailsMemberId: 'm2', threadConvId: null, threadRootId: null });
  });

  it('the drawer opens and closes', () => {
    const { store } = setup();
    store.getState().toggleMobileDrawer();
    expect(store.getState().mobileDrawerOpen).toBe(true);
    store.getState().closeMobileDrawer();
    expect(store.getState().mobileDrawerOpen).toBe(false);
  });
});
