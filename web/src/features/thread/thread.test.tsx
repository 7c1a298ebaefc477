import { act, cleanup, fireEvent, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { paneStore } from '../../shared/panes/pane-store';
import { agentRunsStore } from './agent-runs-store';
import { AgentActivity } from './agent-activity';
import { agentName, failureText, runPhase } from './agent-phase';
import { useResizeDrag } from '../../shared/ui/use-resize-drag';
import { renderWithProviders } from '../../../tests/render';

afterEach(() => {
  cleanup();
  agentRunsStore.getState().reset();
  paneStore.getState().reset();
});

describe('agent phases and failures', () => {
  it.each([
    [0, 'mention', 'reading the thread'],
    [1199, 'dm', 'reading the thread'],
    [1200, 'mention', 'drafting a reply'],
    [3499, 'dm', 'replying to you'],
    [2000, 'approval_response', 'acting on your approval'],
    [2000, 'schedule', 'working'],
    [3500, 'mention', 'thinking'],
    [12_000, 'mention', 'still thinking (long answer)'],
    [30_000, 'mention', 'running tools / waiting on model'],
  ])('%d ms after a %s trigger: %s', (ms, trigger, phase) => expect(runPhase(ms, trigger)).toBe(phase));

  it.each([
    ['guard rejected:runaway_repetition', 'got stuck in a repetition loop'],
    ['guard:EMPTY_BODY', 'blocked (EMPTY_BODY)'],
    ['guard:not_listed', 'blocked (not_listed)'],
    ['x'.repeat(80), 'x'.repeat(80)],
    ['y'.repeat(100), 'y'.repeat(77) + '…'],
  ])('%j reads %j', (error, text) => expect(failureText(error)).toBe(text));

  it('names the agent by the run, the directory, the handle, else "agent"', () => {
    const dir = (id: string) => (id === 'a1' ? 'Scout' : undefined);
    expect(agentName({ agentId: 'a1', agentName: 'Named', agentHandle: 'h' }, dir)).toBe('Named');
    expect(agentName({ agentId: 'a1', agentName: null, agentHandle: 'h' }, dir)).toBe('Scout');
    expect(agentName({ agentId: 'a2', agentName: null, agentHandle: 'quill' }, dir)).toBe('@quill');
    expect(agentName({ agentId: null, agentName: null, agentHandle: null }, dir)).toBe('agent');
  });
});

describe('AgentActivity', () => {
  it('shows runs of this conversation or of none, drops runs older than 180 s, and shows failures', () => {
    const now = 1_000_000;
    const s = agentRunsStore.getState();
    s.beginRun('r1', 'a1', 'mention', 'Scout', 'scout', 'c1');
    s.beginRun('r2', 'a2', 'dm', 'Quill', 'quill', 'c2');
    s.beginRun('r3', 'a3', 'dm', 'Wren', 'wren', null);
    s.beginRun('r4', 'a4', 'dm', 'Old', 'old', null);
    const runs = new Map(agentRunsStore.getState().agentRuns);
    runs.set('r1', { ...runs.get('r1')!, startedAt: now - 2000 });
    runs.set('r2', { ...runs.get('r2')!, startedAt: now - 2000 });
    runs.set('r3', { ...runs.get('r3')!, startedAt: now - 500 });
    runs.set('r4', { ...runs.get('r4')!, startedAt: now - 180_000 });
    agentRunsStore.setState({ agentRuns: runs });
    s.addRunFailure({ runId: 'f1', agentId: 'a1', agentName: 'Scout', agentHandle: 'scout', conversationId: 'c1', errors: ['g:empty_body', 'other'], at: now });
    s.addRunFailure({ runId: 'f2', agentId: 'a2', agentName: 'Quill', agentHandle: 'quill', conversationId: 'c2', errors: ['g:empty_body'], at: now });
    renderWithProviders(<AgentActivity conversationId="c1" now={() => now} />, { path: false });
    const text = screen.getByRole('status').textContent ?? '';
    expect(text).toContain('Scout is drafting a reply · 2s');
    expect(text).toContain('Wren is reading the thread · 0s');
    expect(text).not.toContain('Quill');
    expect(text).not.toContain('Old');
    expect(text).toContain('⚠️ Scout returned an empty reply (+1 more)');
  });
});

describe('useResizeDrag', () => {
  it('dragging the left edge 100 px to the left widens the pane by 100 px, up to 720', () => {
    const { result } = renderHook(() => useResizeDrag(paneStore.getState().threadWidth, (px) => paneStore.getState().setThreadWidth(px)));
    paneStore.getState().setThreadWidth(440);
    const edge = document.createElement('div');
    edge.addEventListener('mousedown', (e) => result.current(e as never));
    document.body.append(edge);
    act(() => {
      fireEvent.mouseDown(edge, { clientX: 500 });
    });
    expect(document.body.style.cursor).toBe('col-resize');
    act(() => {
      fireEvent.mouseMove(window, { clientX: 400 });
    });
    expect(paneStore.getState().threadWidth).toBe(540);
    act(() => {
      fireEvent.mouseMove(window, { clientX: 0 });
      fireEvent.mouseUp(window);
    });
    expect(paneStore.getState().threadWidth).toBe(720);
    expect(document.body.style.cursor).toBe('');
    fireEvent.mouseMove(window, { clientX: 450 });
    expect(paneStore.getState().threadWidth).toBe(720);
  });
});
