import { describe, expect, it } from 'vitest';
import caseFile from '../../../../protocol/fixtures/deep-links.json';
import type { CaseText, DeepLinkCaseFile, ExpectedDeepLink } from '../../../../protocol/src/deep-link-cases';
import { formatDeepLink, parseDeepLink, redactDeepLink } from './deep-link';

// Expands a case text to bytes, then to a JavaScript string (bytes that are
// not UTF-8 become replacement characters, which the page rejects).
function expand(text: CaseText): string {
  if (typeof text === 'string') return text;
  const bytes: number[] = [];
  for (const part of text.parts) {
    const piece = 'text' in part ? [...new TextEncoder().encode(part.text)] : part.hex.match(/../g)!.map((h) => parseInt(h, 16));
    for (let i = 0; i < (part.repeat ?? 1); i++) bytes.push(...piece);
  }
  return new TextDecoder().decode(new Uint8Array(bytes));
}

function expandLink(link: ExpectedDeepLink): unknown {
  return Object.fromEntries(Object.entries(link).map(([k, v]) => [k, k === 'kind' || v === null ? v : expand(v as CaseText)]));
}

const file = caseFile as DeepLinkCaseFile;

describe('the shared deep-link case table', () => {
  it('has cases of both outcomes', () => {
    expect(file.cases.some((c) => c.error)).toBe(true);
    expect(file.cases.some((c) => c.link)).toBe(true);
  });

  it.each(file.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const link = parseDeepLink(expand(c.input));
    if (c.error !== undefined) {
      expect(link).toBeNull();
      return;
    }
    expect(link).toEqual(expandLink(c.link));
    expect(formatDeepLink(link!)).toBe(expand(c.canonical));
    expect(redactDeepLink(link!)).toBe(expand(c.redacted));
    // The canonical text parses back to the same link.
    expect(parseDeepLink(formatDeepLink(link!))).toEqual(link);
  });

  it.each([undefined, null, 42, {}, ['tidewren://c/a/b']])('a value that is no text (%j) gives null', (value) => {
    expect(parseDeepLink(value)).toBeNull();
  });
});
