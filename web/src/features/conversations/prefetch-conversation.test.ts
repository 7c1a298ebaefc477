import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessagePage } from '../../../../protocol/src/api';
import { conv, msg } from '../../../tests/fakes/conversation-data';
import { stubServer } from '../../../tests/fakes/server-stub';
import { conversationKey, messagesKey } from './api/query-keys';
import { prefetchConversationAt } from './prefetch-conversation';
import { testQueryClient } from '../../../tests/render';

const page = (conversationId: string): MessagePage => ({ messages: [msg(`${conversationId}-m1`, 1, { conversationId })], hasMore: false });

function serveTeam() {
  return stubServer({
    'GET /conversations': { body: { conversations: [conv('D1', { kind: 'dm' }), conv('C1'), conv('C2')] } },
    'GET /conversations/C1/messages': { body: page('C1') },
    'GET /conversations/C2/messages': { body: page('C2') },
    'GET /conversations/D1/messages': { body: page('D1') },
    'GET /conversations/X9/messages': { body: page('X9') },
    ...Object.fromEntries(['C1', 'C2', 'D1', 'X9'].map((id) => [`GET /conversations/${id}`, { body: { conversation: conv(id) } }])),
  });
}

const asked = (requests: { method: string; path: string }[]) => requests.map((r) => r.path);
const cached = (qc: QueryClient, id: string) => qc.getQueryData(messagesKey(id, null)) !== undefined;

afterEach(() => vi.unstubAllGlobals());

describe('loading the first conversation ahead of the screens', () => {
  it.each([
    ['an address of a conversation loads its messages and details', '/c/X9', null, ['/conversations/X9/messages', '/conversations/X9'], 'X9'],
    ['the home address loads the list, then its first channel', '/', null, ['/conversations', '/conversations/C1/messages', '/conversations/C1'], 'C1'],
    ['the home address with a launch link loads the linked channel', '/', 'C2', ['/conversations', '/conversations/C2/messages', '/conversations/C2'], 'C2'],
    ['a launch link to a direct conversation leaves the first channel', '/', 'D1', ['/conversations', '/conversations/C1/messages', '/conversations/C1'], 'C1'],
    ['a launch link to a conversation not listed falls back on the first channel', '/', 'Z0', ['/conversations', '/conversations/C1/messages', '/conversations/C1'], 'C1'],
    ['any other address loads nothing', '/members', null, [], null],
  ])('%s', async (_name, path, launched, paths, loaded) => {
    const { requests } = serveTeam();
    const qc = testQueryClient();
    expect(await prefetchConversationAt(qc, path, () => launched)).toBe(loaded);
    expect(asked(requests)).toEqual(paths);
    if (loaded) expect([cached(qc, loaded), qc.getQueryData(conversationKey(loaded)) !== undefined]).toEqual([true, true]);
  });

  it('at the home address of a team without channels loads the list alone', async () => {
    const { requests } = stubServer({ 'GET /conversations': { body: { conversations: [conv('D1', { kind: 'dm' })] } } });
    const qc = testQueryClient();
    expect(await prefetchConversationAt(qc, '/')).toBeNull();
    expect(asked(requests)).toEqual(['/conversations']);
  });

  it('settles without messages when the list cannot be had', async () => {
    const { requests } = stubServer({ 'GET /conversations': { status: 401, body: { error: 'unauthorized' } } });
    const qc = testQueryClient();
    await expect(prefetchConversationAt(qc, '/')).resolves.toBeNull();
    expect(asked(requests)).toEqual(['/conversations']);
  });
});
