// The code of the screens an address opens by itself, each in a chunk of its own. The first screen's
// requests (first-screen.ts) ask for it with the user record, from the page's first module, rather than
// once the page's other modules have run and the boot has started: the board's first render waited 20 to
// 40 ms for its chunk after its data had come. screens.tsx draws them from the same import.

// The board's chunk imports the card texts' cleaner from a chunk it shares with other screens. WebKitGTK does not
// take a chunk's module preloads into its module map: it asked for that chunk only once the board's had come
// and been parsed (then 10 to 15 ms after the board's data), so both are asked for at once.
export const boardPageCode = () =>
  Promise.all([import('../features/board/components/board-page'), import('../shared/markdown/clean-agent-text')]).then(([page]) => page);
export const orgChartPageCode = () => import('../features/org/components/org-chart-page');

const codeByPath = new Map<string, () => Promise<unknown>>([
  ['/board', boardPageCode],
  ['/org', orgChartPageCode],
]);

/** Starts loading the code of the screen the address `path` opens, when it is one of these; never rejects. */
export function startScreenCodeAt(path: string): void {
  codeByPath.get(path)?.().catch(() => undefined);
}
