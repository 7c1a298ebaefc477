import { describe, expect, it } from 'vitest';
import { messagesKey, parentOfKey } from './query-keys';
import { testQueryClient } from '../../../../tests/render';

describe('message list keys', () => {
  it.each(['root', 'null', 'main', 'm_1'])('the thread of a root message with the id "%s" has a list of its own', (rootId) => {
    const qc = testQueryClient();
    qc.setQueryData(messagesKey('c1'), 'main list');
    qc.setQueryData(messagesKey('c1', rootId), 'thread');
    expect(qc.getQueryData(messagesKey('c1'))).toBe('main list');
    expect(qc.getQueryData(messagesKey('c1', rootId))).toBe('thread');
    expect(parentOfKey(messagesKey('c1', rootId))).toBe(rootId);
  });

  it('the main list has no parent', () => {
    expect(parentOfKey(messagesKey('c1'))).toBeNull();
    expect(parentOfKey(messagesKey('c1', null))).toBeNull();
  });
});
