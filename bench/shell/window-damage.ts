// The bench's side of window-damage.py: the readings of the probe's mark square at each damage of the
// shell's window, and each row's paint on the display from them.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

/**
 * The mark the window showed, read at `at`, after the damages the X server drew from `first` to `last` (the
 * bench's clock): the mark came with one of them or with a draw between `last` and `at`.
 */
export interface Reading {
  at: number;
  first: number;
  last: number;
  mark: number;
}

export interface WindowWatch {
  readings: Reading[];
  stop: () => void;
}

const WATCHER = fileURLToPath(new URL('./window-damage.py', import.meta.url));

/** The wall clock (`Date.now()`, what the watcher stamps with) to this process's `performance` clock. */
function wallToBench(): number {
  // Date.now() counts whole milliseconds: the smallest difference over a few of them is the closest.
  let least = Infinity;
  const until = performance.now() + 5;
  while (performance.now() < until) least = Math.min(least, performance.timeOrigin + performance.now() - Date.now());
  return least;
}

/** Watches the top-level window of `pid` in this display; answers once the watcher has it. */
export async function watchWindow(pid: number, shots: string): Promise<WindowWatch> {
  const shift = wallToBench();
  const child = spawn('/usr/bin/python3', [WATCHER, '--pid', String(pid), ...(shots ? ['--shots', shots] : [])], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const readings: Reading[] = [];
  const lines = createInterface({ input: child.stdout! });
  await new Promise<void>((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`window-damage.py ended (${code}) before it watched the window`)));
    lines.on('line', (line) => {
      if (line === 'ready') return resolve();
      const [at, first, last, mark] = line.split(' ').map(Number);
      readings.push({ at: at! + shift, first: first! + shift, last: last! + shift, mark: mark! });
    });
  });
  return { readings, stop: () => void child.kill() };
}

/**
 * Each row's paint on the display: the last damage before the first reading that shows its mark or a later
 * one (the marks only count up), and how far that can be off: from the reading's first damage to the
 * reading itself. Rows no reading showed are left out.
 */
export function shownAt(marks: Record<string, number>, readings: Reading[]): { shown: Record<string, number>; spans: number[] } {
  const shown: Record<string, number> = {};
  const spans: number[] = [];
  const byMark = Object.entries(marks).sort((a, b) => a[1] - b[1]);
  let i = 0;
  for (const [n, mark] of byMark) {
    while (i < readings.length && readings[i]!.mark < mark) i++;
    if (i === readings.length) break;
    const r = readings[i]!;
    shown[n] = r.last;
    spans.push(r.at - r.first);
  }
  return { shown, spans };
}
