import { create } from 'zustand';
import type { ShellConfig } from './shell-config';

/** What the page knows of the shell it runs in; all empty in a browser. */
export interface ShellState {
  config: ShellConfig | null;
  /** The keychain could not be used: the sign-in will not outlast this run. */
  secretDown: boolean;
  /** A version the shell offers to install. */
  update: string | null;
  /** A short notice for the notice bar. */
  notice: ShellNotice | null;
  setConfig(config: ShellConfig): void;
  setSecretDown(down: boolean): void;
  setUpdate(version: string | null): void;
  setNotice(notice: ShellNotice | null): void;
}

export type ShellNotice = 'other_workspace' | 'not_found' | 'update_failed';

export const useShellStore = create<ShellState>()((set) => ({
  config: null,
  secretDown: false,
  update: null,
  notice: null,
  setConfig: (config) => set({ config }),
  setSecretDown: (secretDown) => set({ secretDown }),
  setUpdate: (update) => set({ update }),
  setNotice: (notice) => set({ notice }),
}));
