import { afterEach, describe, expect, it } from 'vitest';
import { ClientMessageIds, newClientMessageId } from './client-message-ids';
import { clearAllDrafts, DRAFT_MAX, readDraft, writeDraft } from './drafts';
import { appendPrompt, makeLink, makeList, wrapSelection } from './formatting';
import { afterSend, firstLetterDirection } from './composer';

afterEach(() => localStorage.clear());

describe('drafts', () => {
  it('stores exactly 100 000 characters; at 100 001 the previous draft stays', () => {
    writeDraft('c1', 'first');
    writeDraft('c1', 'x'.repeat(DRAFT_MAX));
    expect(readDraft('c1')).toHaveLength(DRAFT_MAX);
    writeDraft('c1', 'short');
    writeDraft('c1', 'y'.repeat(DRAFT_MAX + 1));
    expect(readDraft('c1')).toBe('short');
  });

  it.each([
    ['not json', null],
    ['{"body":""}', null],
    ['{"text":"x"}', null],
    ['{"body":7}', null],
    ['{"body":"hi"}', 'hi'],
  ])('stored %j reads as %j', (stored, body) => {
    localStorage.setItem('tw:draft:c9', stored);
    expect(readDraft('c9')).toBe(body);
  });

  it('an empty body removes the draft, and clearing removes only drafts', () => {
    writeDraft('c1', 'a');
    writeDraft('thread:m1', 'b');
    localStorage.setItem('tw:sidebar', '{}');
    writeDraft('c1', '');
    expect(localStorage.getItem('tw:draft:c1')).toBeNull();
    clearAllDrafts();
    expect(localStorage.getItem('tw:draft:thread:m1')).toBeNull();
    expect(localStorage.getItem('tw:sidebar')).toBe('{}');
  });
});

describe('firstLetterDirection', () => {
  it.each([
    ['  123 hello', 'ltr'],
    ['42 — مرحبا بالعالم', 'rtl'],
    ['שלום world', 'rtl'],
    ['안녕 مرحبا', 'ltr'],
    ['', 'ltr'],
  ])('%j reads %s', (text, dir) => {
    expect(firstLetterDirection(text)).toBe(dir);
  });
});

describe('client message ids', () => {
  it('reuse the id for an unchanged retry and make a new one after an edit or a success', () => {
    let n = 0;
    const ids = new ClientMessageIds(() => 'id' + ++n);
    const first = ids.idFor('c1', ' hello ', ['k1']);
    expect(ids.idFor('c1', 'hello', ['k1'])).toBe(first);
    expect(ids.idFor('c1', 'hello!', ['k1'])).not.toBe(first);
    const again = ids.idFor('c1', 'hello!', ['k1']);
    ids.forget();
    expect(ids.idFor('c1', 'hello!', ['k1'])).not.toBe(again);
    expect(newClientMessageId(() => '0123ABCD-4567-89ab-cdef-0123456789ab')).toBe('m_0123abcd456789abcdef0123456789');
  });
});

describe('formatting', () => {
  it.each([
    [wrapSelection('say hi', 4, 6, '**'), { text: 'say **hi**', start: 6, end: 8 }],
    [wrapSelection('', 0, 0, '`'), { text: '`text`', start: 1, end: 5 }],
    [makeLink('see docs', 4, 8), { text: 'see [docs](url)', start: 11, end: 14 }],
    [makeList('a\n- b\nc', 0, 6), { text: '- a\n- b\n- c', start: 2, end: 10 }],
  ])('%#', (edit, expected) => expect(edit).toEqual(expected));

  it.each([
    ['', 'hello', 'hello'],
    ['draft  ', 'hello', 'draft\n\nhello'],
    ['say hello \n', 'hello', 'say hello \n'],
  ])('appending %j to %j', (body, text, out) => expect(appendPrompt(body, text)).toBe(out));

  it.each([
    ['hello', 'hello', ''],
    ['hello and more', 'hello', 'and more'],
    ['something else', 'hello', 'something else'],
  ])('after sending %j the box keeps %j', (current, sent, kept) => expect(afterSend(current, sent)).toBe(kept));
});
