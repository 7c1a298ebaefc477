// The code of the screens an address opens by itself, each in a chunk of its own. The first screen's
// requests (first-screen.ts) ask for it with the user record, from the page's first module, rather than
// once the page's other modules have run and the boot has started: the board's first render waited 20 to
// 40 ms for its chunk after its data had come. screens.tsx draws them from the same import.

export const boardPageCode = () => import('../features/board/components/board-page');
export const orgChartPageCode = () => import('../features/org/components/org-chart-page');

const codeByPath = new Map<string, () => Promise<unknown>>([
  ['/board', boardPageCode],
  ['/org', orgChartPageCode],
]);

/** Starts loading the code of the screen the address `path` opens, when it is one of these; never rejects. */
export function startScreenCodeAt(path: string): void {
  codeByPath.get(path)?.().catch(() => undefined);
}
