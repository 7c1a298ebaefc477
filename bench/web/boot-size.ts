// The compressed size of what the page needs to start (index.html, the entry
// script, the scripts it preloads and its style sheets) against the whole
// build. Run after `npm run build -w web`: npx tsx bench/web/boot-size.ts
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

// `TIDEWREN_BENCH_WEB_DIST` measures another build of the page, as the page benches do.
const dist = process.env.TIDEWREN_BENCH_WEB_DIST ?? fileURLToPath(new URL('../../web/dist/', import.meta.url));
const walk = (dir: string): string[] =>
  readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });

const brotli = (path: string) =>
  brotliCompressSync(readFileSync(path), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const files = walk(dist);
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const boot = ['index.html', ...[...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]!)];
const bootBytes = boot.reduce((sum, f) => sum + brotli(join(dist, f)), 0);
const allBytes = files.reduce((sum, f) => sum + brotli(f), 0);

console.log(`boot files: ${boot.join(', ')}`);
console.log(`boot: ${bootBytes} bytes compressed; whole build: ${allBytes} bytes compressed in ${files.length} files`);
console.log(`ratio boot / whole build: ${(bootBytes / allBytes).toFixed(3)}`);
console.log(`largest: ${relative(dist, files.sort((a, b) => statSync(b).size - statSync(a).size)[0]!)}`);
