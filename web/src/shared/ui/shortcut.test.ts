import { describe, expect, it } from 'vitest';
import { shortcutLabel } from './shortcut';

describe('shortcutLabel', () => {
  it.each([
    ['Linux', { userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', platform: 'Linux x86_64' }, 'Ctrl+K'],
    ['Windows', { userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', platform: 'Win32' }, 'Ctrl+K'],
    ['macOS', { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', platform: 'MacIntel' }, '⌘K'],
    ['an iPad', { userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', platform: 'iPad' }, '⌘K'],
    ['nothing known', { userAgent: '', platform: '' }, 'Ctrl+K'],
  ])('%s', (_name, facts, label) => {
    expect(shortcutLabel('k', facts)).toBe(label);
  });
});
