/**
 * The shell opens the page by its document's file name ("/index.html"); the routes start at "/". Done
 * before the router mounts, so a link the shell hands over early is never replaced by this step.
 */
export function normaliseDocumentPath(win: Pick<Window, 'location' | 'history'> = window): void {
  const { pathname, search, hash } = win.location;
  if (pathname !== '/index.html') return;
  win.history.replaceState(win.history.state, '', '/' + search + hash);
}
