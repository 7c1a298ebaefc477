import { invokeCommand, type ShellBridge } from './shell-bridge';

/**
 * Keeps the shell's menus and tray in the page's language: sends the resolved
 * language now and after every language notification, but only when it
 * differs from the one last sent. Answers the function that stops it.
 */
export function pushLanguageToShell(
  bridge: ShellBridge,
  resolved: () => string,
  subscribe: (callback: () => void) => () => void,
): () => void {
  let last = '';
  const push = () => {
    let language: string;
    try {
      language = resolved();
    } catch {
      return;
    }
    if (language === last) return;
    last = language;
    invokeCommand(bridge, 'language_set', { language }).catch(() => undefined);
  };
  push();
  return subscribe(push);
}
