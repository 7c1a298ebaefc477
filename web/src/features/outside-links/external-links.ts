import { openExternal } from '../../host/open-external';
import type { ShellBridge } from '../../host/shell-bridge';

/** The address to open outside the web view, or null when the web view keeps the link. */
export function externalLinkTarget(href: string, pageOrigin: string, isDownload: boolean): string | null {
  if (isDownload) return null;
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (url.protocol === 'mailto:') return url.href;
  if (url.protocol !== 'https:') return null;
  if (url.origin === pageOrigin) return null;
  return url.href;
}

/**
 * Inside the shell the web view never leaves the application: clicks on
 * links to other https sites and on mail links go to the system instead.
 * Answers the function that removes the listener.
 */
export function installExternalLinkInterceptor(bridge: ShellBridge, doc: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const start = event.target as Element | null;
    const anchor = start && typeof start.closest === 'function' ? (start.closest('a[href]') as HTMLAnchorElement | null) : null;
    if (!anchor) return;
    const target = externalLinkTarget(anchor.href, doc.location?.origin ?? '', anchor.hasAttribute('download'));
    if (!target) return;
    event.preventDefault();
    void openExternal(bridge, target);
  };
  doc.addEventListener('click', onClick, true);
  return () => doc.removeEventListener('click', onClick, true);
}
