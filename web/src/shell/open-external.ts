import { invokeCommand, type ShellBridge } from './shell-bridge';

/** Asks the shell to open an address in the system's browser; answers whether it did. */
export async function openExternal(bridge: ShellBridge, url: string): Promise<boolean> {
  try {
    await invokeCommand(bridge, 'open_external', { url });
    return true;
  } catch {
    return false;
  }
}
