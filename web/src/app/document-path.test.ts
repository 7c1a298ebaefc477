import { afterEach, describe, expect, it } from 'vitest';
import { normaliseDocumentPath, startAtHomeChannel } from './document-path';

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

describe('startAtHomeChannel', () => {
  it.each([
    ['/', 'C1', '/c/C1'],
    ['/?lang=de#top', 'C1', '/c/C1?lang=de#top'],
    ['/', 'c 1/x', '/c/c%201%2Fx'],
    ['/', null, '/'],
    ['/members', 'C1', '/members'],
    ['/c/C2', 'C1', '/c/C2'],
  ])('%s with %s becomes %s', (from, channel, to) => {
    window.history.replaceState(null, '', from);
    startAtHomeChannel(channel);
    expect(window.location.pathname + window.location.search + window.location.hash).toBe(to);
  });
});
