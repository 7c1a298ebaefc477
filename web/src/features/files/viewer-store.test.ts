import { describe, expect, it } from 'vitest';
import { createViewerStore } from './viewer-store';

describe('viewer store', () => {
  it('the viewer opens and closes', () => {
    const store = createViewerStore();
    const file = { key: 'k', name: 'a.png', contentType: 'image/png', size: 1, url: '/f/k' };
    store.getState().openViewer(file);
    expect(store.getState()).toMatchObject({ viewerFile: file, viewerSiblings: null });
    store.getState().closeViewer();
    expect(store.getState().viewerFile).toBeNull();
  });
});
