import { describe, expect, it } from 'vitest';
import { hoursSinceActivity, spectatorBannerPhrase, spectatorBannerText } from './activity-age';
import { parseSidebarState, requestWidth, shownWidth, sidebarKey, usableMaxWidth, type SidebarState } from './sidebar-state';

describe('sidebar state', () => {
  it.each([
    [null, 260, false],
    ['not json', 260, false],
    ['[1,2]', 260, false],
    ['{"width":9999}', 420, false],
    ['{"width":"wide","collapsed":true}', 260, true],
    ['{"width":150,"collapsed":"true"}', 200, false],
    ['{"width":300.5,"collapsed":true}', 300.5, true],
  ])('reads %j as width %d, collapsed %s', (text, width, collapsed) => {
    expect(parseSidebarState(text)).toEqual({ width, collapsed });
  });

  it.each([
    [800, 384],
    [500, 200],
    [2000, 420],
    [undefined, 420],
  ])('a window %s wide allows at most %d', (w, max) => {
    expect(usableMaxWidth(w)).toBe(max);
  });

  it('shows a stored 420 as 384 in an 800 pixel window without changing what is stored', () => {
    const state = { width: 420, collapsed: false };
    expect(shownWidth(state, usableMaxWidth(800))).toBe(384);
    expect(state.width).toBe(420);
    expect(shownWidth({ width: 300, collapsed: true }, 420)).toBe(0);
  });

  it('a drag to 100 collapses keeping the width to restore; Arrow Right then gives 200, Enter toggles back', () => {
    const dragged = requestWidth(100, 420, 333);
    expect(dragged).toEqual({ width: 333, collapsed: true });
    expect(sidebarKey('ArrowRight', false, dragged, 420)).toEqual({ kind: 'width', px: 200 });
    expect(sidebarKey('Enter', false, dragged, 420)).toEqual({ kind: 'toggle' });
    expect(requestWidth(260.6, 420, 0)).toEqual({ width: 261, collapsed: false });
    expect(requestWidth(1000, 384, 0)).toEqual({ width: 384, collapsed: false });
  });

  it('Arrow Left at 210 narrows to 200, then collapses', () => {
    let state: SidebarState = { width: 210, collapsed: false };
    const first = sidebarKey('ArrowLeft', false, state, 420)!;
    expect(first).toEqual({ kind: 'width', px: 194 });
    state = requestWidth(first.kind === 'width' ? first.px : 0, 420, state.width);
    expect(state).toEqual({ width: 200, collapsed: false });
    const second = sidebarKey('ArrowLeft', false, state, 420)!;
    expect(requestWidth(second.kind === 'width' ? second.px : 999, 420, state.width)).toEqual({ width: 200, collapsed: true });
  });

  it('Shift steps by 32; Home collapses; End takes the usable maximum; other keys pass', () => {
    const state = { width: 300, collapsed: false };
    expect(sidebarKey('ArrowRight', true, state, 420)).toEqual({ kind: 'width', px: 332 });
    expect(sidebarKey('Home', false, state, 420)).toEqual({ kind: 'width', px: 0 });
    expect(sidebarKey('End', false, state, 384)).toEqual({ kind: 'width', px: 384 });
    expect(sidebarKey('a', false, state, 420)).toBeNull();
  });
});

describe('spectator banner', () => {
  const now = Date.parse('2026-05-10T12:00:00Z');
  const ago = (h: number) => ({ lastMessageAt: new Date(now - h * 3_600_000).toISOString() });
  it.each([
    [[ago(50), ago(70)], "You're watching a real Tidewren workspace. Last activity 2d ago."],
    [[ago(30)], "You're watching a real Tidewren workspace. Last activity 30h ago."],
    [[ago(1.5)], "You're watching a real Tidewren workspace — the agents here are doing actual work."],
    [[{}], "You're watching a real Tidewren workspace — the agents here are doing actual work."],
  ])('%#', (conversations, text) => {
    expect(spectatorBannerText(hoursSinceActivity(conversations, now))).toBe(text);
  });

  it.each([
    ['ko', 50, '2일'],
    ['ko', 30, '30시간'],
    ['de', 50, '2 T'],
  ] as const)('in %s an age of %s hours reads %s', (lang, hours, age) => {
    expect(spectatorBannerPhrase(hours, lang).values).toEqual({ age });
  });
});
