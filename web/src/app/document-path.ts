/**
 * The shell opens the page by its document's file name ("/index.html"); the routes start at "/". Done
 * before the router mounts, so a link the shell hands over early is never replaced by this step.
 */
export function normaliseDocumentPath(win: Pick<Window, 'location' | 'history'> = window): void {
  const { pathname, search, hash } = win.location;
  if (pathname !== '/index.html') return;
  win.history.replaceState(win.history.state, '', '/' + search + hash);
}

/**
 * The home address ("/") of a signed-in member shows its first channel (or the channel a launch link
 * leads to): when the start already knows which, the first render is at that channel's address, rather
 * than at "/" with a navigation to it after (a second render of the whole frame, which the router runs
 * as a transition behind everything else the start does).
 */
export function startAtHomeChannel(channelId: string | null, win: Pick<Window, 'location' | 'history'> = window): void {
  if (!channelId) return;
  const { pathname, search, hash } = win.location;
  if (pathname !== '/') return;
  win.history.replaceState(win.history.state, '', '/c/' + encodeURIComponent(channelId) + search + hash);
}
