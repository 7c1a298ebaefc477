import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { conversationsKey } from '../features/conversations';
import { membersKey } from '../shared/member-directory/members-query';
import type { Conversation, MeAnswer } from '../../../protocol/src/api';
import { FakeShell } from '../../tests/fakes/shell';
import { ME } from '../../tests/fakes/server-stub';
import { bumpDictionaryVersion, setLanguagePreference } from '../shared/i18n/language-state';
import { resetShellLinksForTesting } from '../features/deep-links/shell-link-buffer';
import type { BusEvent } from '../shared/realtime/bus-event';
import type { RealtimeBus } from '../shared/realtime/bus';
import { cacheMembers } from '../../tests/fakes/members';
import { useShellIntegration } from './use-shell-integration';
import { providers, testQueryClient } from '../../tests/render';

function fakeBus() {
  const listeners = new Set<(e: BusEvent) => void>();
  return {
    bus: {
      on: (fn: (e: BusEvent) => void) => {
        listeners.add(fn);
        return () => void listeners.delete(fn);
      },
    } as unknown as RealtimeBus,
    emit: (e: BusEvent) => listeners.forEach((fn) => fn(e)),
    size: () => listeners.size,
  };
}

const conv = (over: Partial<Conversation>): Conversation => ({
  id: 'C1',
  kind: 'channel',
  name: 'general',
  memberIds: ['M1', 'M2'],
  muted: false,
  archived: false,
  unreadCount: 0,
  unreadMentions: 0,
  ...over,
});

function setup(options: { bridge: FakeShell | null; path?: string; conversations?: Conversation[] }) {
  const client = testQueryClient();
  if (options.conversations) client.setQueryData(conversationsKey, { conversations: options.conversations });
  cacheMembers(client, [{ memberId: 'M2', kind: 'user', name: 'Bea' }]);
  const bus = fakeBus();
  const wrapper = providers({ client, path: options.path ?? '/c/C9' });
  const hook = renderHook(({ me }: { me: MeAnswer | null }) => useShellIntegration(me, { bridge: options.bridge, bus: bus.bus }), {
    wrapper,
    initialProps: { me: ME as unknown as MeAnswer },
  });
  return { client, bus, hook };
}

const commands = (shell: FakeShell, name: string) => shell.commands.filter((c) => c.command === name).map((c) => c.args);

const dmMessage = (over: Record<string, unknown> = {}): BusEvent => ({
  type: 'message.new',
  conversationId: 'D1',
  message: { id: 'X1', memberId: 'M2', bodyMd: 'lunch?', mentions: [], attachmentsJson: [], ...over },
});

beforeEach(() => {
  setLanguagePreference('en');
});

afterEach(() => {
  cleanup();
  resetShellLinksForTesting();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('useShellIntegration', () => {
  it('in a browser asks the shell nothing and listens to nothing', () => {
    const { bus } = setup({ bridge: null, conversations: [conv({ kind: 'dm', unreadCount: 2 })] });
    expect(bus.size()).toBe(0);
  });

  it('sends the first badge count, 0 included, then only changes', async () => {
    const shell = new FakeShell();
    const { client } = setup({ bridge: shell });
    expect(commands(shell, 'badge_set')).toEqual([{ count: 0 }]);
    act(() => {
      client.setQueryData(conversationsKey, { conversations: [conv({ id: 'D1', kind: 'dm', unreadCount: 3 }), conv({ unreadMentions: 1 })] });
    });
    act(() => {
      // Three updates that leave the count at 4.
      client.setQueryData(conversationsKey, { conversations: [conv({ id: 'D1', kind: 'dm', unreadCount: 3 }), conv({ unreadMentions: 1, unreadCount: 9 })] });
      client.setQueryData(conversationsKey, { conversations: [conv({ id: 'D1', kind: 'dm', unreadCount: 4 }), conv({ muted: true, unreadMentions: 5 })] });
      client.setQueryData(conversationsKey, { conversations: [conv({ id: 'D1', kind: 'dm', unreadCount: 4 }), conv({ archived: true, unreadMentions: 5 })] });
      client.setQueryData(membersKey, { humans: [], agents: [] });
    });
    expect(commands(shell, 'badge_set')).toEqual([{ count: 0 }, { count: 4 }]);
  });

  it('turns a direct message into one notification, and none while that conversation is open and focused', () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const shell = new FakeShell();
    const list = [conv({ id: 'D1', kind: 'dm', name: undefined })];
    const { bus } = setup({ bridge: shell, conversations: list });
    bus.emit(dmMessage());
    expect(commands(shell, 'notify_show')).toEqual([{ title: 'Bea', body: 'lunch?', link: 'tidewren://c/W1/D1/X1', tag: 'D1' }]);

    const open = new FakeShell();
    const second = setup({ bridge: open, conversations: list, path: '/d/M2' });
    second.bus.emit(dmMessage());
    expect(commands(open, 'notify_show')).toEqual([]);
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    second.bus.emit(dmMessage({ id: 'X2' }));
    expect(commands(open, 'notify_show')).toHaveLength(1);
  });

  it('skips the user\'s own and unaddressed messages, and swallows a refused notification', async () => {
    const shell = new FakeShell({ notify_show: () => Promise.reject('not_allowed'), badge_set: () => Promise.reject('not_allowed') });
    const { bus } = setup({ bridge: shell, conversations: [conv({}), conv({ id: 'D1', kind: 'dm' })] });
    bus.emit({ type: 'message.new', conversationId: 'C1', message: { id: 'X', memberId: 'M2', bodyMd: 'hi', mentions: [] } });
    bus.emit(dmMessage({ memberId: 'M1' }));
    bus.emit({ type: 'message.new', conversationId: 'C1', message: null });
    expect(commands(shell, 'notify_show')).toEqual([]);
    bus.emit(dmMessage());
    expect(commands(shell, 'notify_show')).toHaveLength(1);
    await Promise.resolve();
  });

  it('reads the newest user: a message to the user signed in later is decided for them', () => {
    const shell = new FakeShell();
    const { bus, hook } = setup({ bridge: shell, conversations: [conv({ id: 'D1', kind: 'dm', memberIds: ['M7', 'M2'] })] });
    hook.rerender({ me: { ...(ME as unknown as MeAnswer), memberId: 'M2' } });
    bus.emit(dmMessage());
    expect(commands(shell, 'notify_show')).toEqual([]);
  });

  it('tells the shell the language once, and again only when it changes', () => {
    const shell = new FakeShell();
    setup({ bridge: shell });
    expect(commands(shell, 'language_set')).toEqual([{ language: 'en' }]);
    act(() => {
      setLanguagePreference('en');
      bumpDictionaryVersion();
    });
    expect(commands(shell, 'language_set')).toHaveLength(1);
    act(() => setLanguagePreference('ko'));
    expect(commands(shell, 'language_set')).toEqual([{ language: 'en' }, { language: 'ko' }]);
  });

  it('stops everything on unmount', () => {
    const shell = new FakeShell();
    const { bus, hook, client } = setup({ bridge: shell });
    hook.unmount();
    expect(bus.size()).toBe(0);
    client.setQueryData(conversationsKey, { conversations: [conv({ id: 'D1', kind: 'dm', unreadCount: 3 })] });
    expect(commands(shell, 'badge_set')).toEqual([{ count: 0 }]);
  });
});
