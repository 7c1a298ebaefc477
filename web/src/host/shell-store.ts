import { create } from 'zustand';
import type { ShellConfig } from './shell-config';

/** Where the update flow stands. */
export type UpdateStatus = 'idle' | 'checking' | 'current' | 'check_failed' | 'installing' | 'install_failed';

export type ShellNotice = 'other_workspace' | 'not_found' | 'update_failed';

/** What the page knows of the shell it runs in; all empty in a browser. */
export interface ShellState {
  config: ShellConfig | null;
  /** The keychain could not be used: the sign-in will not outlast this run. */
  secretDown: boolean;
  /** A version the shell holds ready to install. */
  update: string | null;
  updateStatus: UpdateStatus;
  /** A short notice for the notice bar. */
  notice: ShellNotice | null;
  setConfig(config: ShellConfig | null): void;
  setSecretDown(down: boolean): void;
  /** Also ends a finished flow's status, but never one still checking or installing. */
  setUpdate(version: string | null): void;
  setUpdateStatus(status: UpdateStatus): void;
  setNotice(notice: ShellNotice | null): void;
}

export const useShellStore = create<ShellState>()((set) => ({
  config: null,
  secretDown: false,
  update: null,
  updateStatus: 'idle',
  notice: null,
  setConfig: (config) => set({ config }),
  setSecretDown: (secretDown) => set({ secretDown }),
  setUpdate: (update) =>
    set((s) => (s.updateStatus === 'checking' || s.updateStatus === 'installing' ? { update } : { update, updateStatus: 'idle' })),
  setUpdateStatus: (updateStatus) => set({ updateStatus }),
  setNotice: (notice) => set({ notice }),
}));

/** The store as a new page load finds it. */
export function resetShellStoreForTesting(): void {
  useShellStore.setState({ config: null, secretDown: false, update: null, updateStatus: 'idle', notice: null });
}
