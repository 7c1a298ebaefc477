// The requests of the first signed-in screen: the user record, the newest messages and the details of the
// conversation the page's address opens, and what every signed-in screen shows (the conversation list, and
// the members the rows name). They start as soon as the server and the session are known, beside the rest of
// the start, and the screens' queries take their answers over. Nothing here renders, so a browser page can
// start them from its first module, before the page's other modules run.
import { fileToken } from '../shared/api/file-token';
import { queryClient as pageQueryClient } from '../shared/api/query-client';
import { sessionMode } from '../shared/api/server-origin';
import { meQueryOptions } from '../shared/session/session-queries';
import { opensConversation, prefetchConversationAt } from '../features/conversations/prefetch-conversation';
import { conversationsQueryOptions } from '../features/conversations/api/conversation-queries';
import { membersQueryOptions } from '../shared/member-directory/members-query';
import { orgQueryOptions } from '../features/org/api/org-api';
import { prefetchBoard } from '../features/board/api/board-first-screen';
import { startScreenCodeAt } from './screen-code';

export interface FirstScreen {
  /** Settles once every answer is in or a request failed; never rejects. */
  readonly settled: Promise<unknown>;
  /** At the home address, the channel whose messages were asked for, once known. */
  homeChannel(): string | null;
}

/**
 * Starts the first screen's requests for `path`. `launched` names the conversation a launch link leads to
 * (the shell holds it until it is ready, so it is known by the time the conversation list answers).
 */
export function startFirstScreen(path: string, launched: () => string | null = () => null): FirstScreen {
  let home: string | null = null;
  // The code of a screen in a chunk of its own comes beside its data (the boot waits for both).
  startScreenCodeAt(path);
  const settled = Promise.all([
    // A token session shows its signed-in screens once it has a file token for their media: asked for as
    // soon as the user record says signed in, rather than after the first render.
    pageQueryClient.prefetchQuery(meQueryOptions()).then(() => {
      if (sessionMode() !== 'token' || !pageQueryClient.getQueryData(meQueryOptions().queryKey)) return;
      fileToken.start();
      return fileToken.whenSettled();
    }),
    // At the home address, the conversation a launch link leads to, or else the first channel.
    prefetchConversationAt(pageQueryClient, path, launched).then((id) => {
      if (path === '/') home = id;
    }),
    // On a conversation's screen and the board, answered before the first render, they are in it, rather than
    // in a second render of the sidebar and of every row or card. (The other addresses include the signed-out
    // screens. On the org chart they come after its first render: with them in it, that render of the frame,
    // the sidebar and the chart held WebKitGTK's page for a frame of 62 to 67 ms against 46 to 49 without.)
    ...(opensConversation(path) || path === '/board'
      ? [pageQueryClient.prefetchQuery(conversationsQueryOptions()), pageQueryClient.prefetchQuery(membersQueryOptions())]
      : []),
    // On the board, its stages and the task list's first page, which its first render then draws.
    // (Imported with the page: a chunk of its own held the list's request back by a round trip for the chunk.)
    ...(path === '/board' ? [prefetchBoard(pageQueryClient)] : []),
    // On the org chart, its members, which its first render then draws.
    ...(path === '/org' ? [pageQueryClient.prefetchQuery(orgQueryOptions())] : []),
  ]).catch(() => undefined);
  return { settled, homeChannel: () => home };
}

/**
 * From the page's first module: in a browser with a cookie session, where the server is the page's own
 * and nothing else is needed to ask it, the requests start at once; the boot's own start then finds them
 * on their way (a query already loading is not asked for again). In the shell they wait for its
 * configuration and the keychain's token, and start from the boot.
 */
export function startFirstScreenEarly(isShell: boolean, path: string): void {
  if (isShell || sessionMode() !== 'cookie') return;
  startFirstScreen(path);
}
