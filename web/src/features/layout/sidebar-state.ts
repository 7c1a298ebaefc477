// The conversation sidebar's width and collapse state, kept per device.

export const SIDEBAR_KEY = 'tw:sidebar';
export const SIDEBAR_DEFAULT = 260;
export const SIDEBAR_MIN = 200;
export const SIDEBAR_MAX = 420;
/** A requested width at or below this collapses the sidebar. */
export const SIDEBAR_COLLAPSE_AT = 120;
export const SIDEBAR_KEY_STEP = 16;
export const SIDEBAR_KEY_STEP_SHIFT = 32;
export const RAIL_WIDTH = 56;
/** What the content column always keeps. */
export const CONTENT_MIN = 360;
const NO_WINDOW_WIDTH = 1280;

export interface SidebarState {
  width: number;
  collapsed: boolean;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function parseSidebarState(text: string | null | undefined): SidebarState {
  let value: unknown;
  try {
    value = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    value = null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return { width: SIDEBAR_DEFAULT, collapsed: false };
  const record = value as Record<string, unknown>;
  const width =
    typeof record.width === 'number' && Number.isFinite(record.width) ? clamp(record.width, SIDEBAR_MIN, SIDEBAR_MAX) : SIDEBAR_DEFAULT;
  return { width, collapsed: record.collapsed === true };
}

export function readSidebarState(storage: Storage | null): SidebarState {
  try {
    return parseSidebarState(storage ? storage.getItem(SIDEBAR_KEY) : null);
  } catch {
    return parseSidebarState(null);
  }
}

export function writeSidebarState(storage: Storage | null, state: SidebarState): void {
  try {
    storage?.setItem(SIDEBAR_KEY, JSON.stringify({ width: state.width, collapsed: state.collapsed }));
  } catch {
    // The state still applies for this page.
  }
}

/** The widest the sidebar may show in a window of `innerWidth` (1280 where there is no window). */
export function usableMaxWidth(innerWidth: number | null | undefined): number {
  const w = typeof innerWidth === 'number' && Number.isFinite(innerWidth) ? innerWidth : NO_WINDOW_WIDTH;
  return clamp(w - RAIL_WIDTH - CONTENT_MIN, SIDEBAR_MIN, SIDEBAR_MAX);
}

export function shownWidth(state: SidebarState, maxWidth: number): number {
  return state.collapsed ? 0 : Math.min(state.width, maxWidth);
}

/**
 * A requested width: at or below the collapse threshold the sidebar collapses
 * and keeps `restore` as the width to come back to; above it the request is
 * stored clamped and rounded, expanded.
 */
export function requestWidth(px: number, maxWidth: number, restore: number): SidebarState {
  if (px <= SIDEBAR_COLLAPSE_AT) return { width: restore, collapsed: true };
  return { width: Math.round(clamp(px, SIDEBAR_MIN, maxWidth)), collapsed: false };
}

export type SidebarKeyResult = { kind: 'width'; px: number } | { kind: 'toggle' } | null;

/** What a key on the focused handle does; null for keys that pass. */
export function sidebarKey(key: string, shift: boolean, state: SidebarState, maxWidth: number): SidebarKeyResult {
  const shown = shownWidth(state, maxWidth);
  const step = shift ? SIDEBAR_KEY_STEP_SHIFT : SIDEBAR_KEY_STEP;
  switch (key) {
    case 'ArrowLeft':
      return { kind: 'width', px: shown <= SIDEBAR_MIN ? 0 : shown - step };
    case 'ArrowRight':
      return { kind: 'width', px: state.collapsed ? SIDEBAR_MIN : shown + step };
    case 'Home':
      return { kind: 'width', px: 0 };
    case 'End':
      return { kind: 'width', px: maxWidth };
    case 'Enter':
      return { kind: 'toggle' };
    default:
      return null;
  }
}
