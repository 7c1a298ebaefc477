import { afterEach, describe, expect, it } from 'vitest';
import { normaliseDocumentPath } from './document-path';

afterEach(() => window.history.replaceState(null, '', '/'));

describe('normaliseDocumentPath', () => {
  it.each([
    ['/index.html', '/'],
    ['/index.html?lang=de#top', '/?lang=de#top'],
    ['/c/c_1', '/c/c_1'],
    ['/c/index.html', '/c/index.html'],
    ['/', '/'],
  ])('%s becomes %s', (from, to) => {
    window.history.replaceState(null, '', from);
    normaliseDocumentPath();
    expect(window.location.pathname + window.location.search + window.location.hash).toBe(to);
  });
});
