// @vitest-environment node
// Builds the page into a scratch folder and checks the rules its output must
// keep for the shell's embedded asset table and its content-security policy.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOCALE_CODES } from '../src/shared/i18n/languages';

const webRoot = fileURLToPath(new URL('..', import.meta.url));
let outDir = '';
let files: string[] = [];

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [relative(outDir, path).replaceAll('\\', '/')];
  });
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'tidewren-web-build-'));
  await build({
    configFile: join(webRoot, 'vite.config.ts'),
    root: webRoot,
    logLevel: 'silent',
    build: { outDir, emptyOutDir: true },
  });
  files = walk(outDir).sort();
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

const ROOT_FILES = [
  'index.html',
  'favicon.ico',
  'favicon.svg',
  'favicon-16.png',
  'favicon-32.png',
  'favicon-192.png',
  'favicon-512.png',
  'apple-touch-icon.png',
  'apple-touch-icon.svg',
  'logo-mark.svg',
  'logo-mark-sm.svg',
  'og-cover.png',
  'og-cover.svg',
  'site.webmanifest',
  'robots.txt',
  '.well-known/apple-app-site-association',
  '.well-known/assetlinks.json',
];

const HASHED = /^assets\/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css|woff2)$/;

describe('build output', () => {
  it('has the fixed root files and nothing else outside /assets/', () => {
    const outside = files.filter((f) => !f.startsWith('assets/'));
    expect(outside.sort()).toEqual([...ROOT_FILES].sort());
  });

  it('names every other file with a content hash under /assets/ and ships no source maps', () => {
    const assets = files.filter((f) => f.startsWith('assets/'));
    expect(assets.length).toBeGreaterThan(0);
    for (const f of assets) expect(f).toMatch(HASHED);
    expect(files.filter((f) => f.endsWith('.map'))).toEqual([]);
    for (const f of files.filter((f) => f.endsWith('.js'))) {
      expect(readFileSync(join(outDir, f), 'utf8')).not.toMatch(/sourceMappingURL/);
    }
  });

  it('keeps index.html free of inline scripts and styles', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts.length).toBeGreaterThan(0);
    expect(scripts[0]![1]).toMatch(/src="\/assets\/index-[A-Za-z0-9_-]{8}\.js"/);
    for (const [, attrs, body] of scripts) {
      expect(attrs).toMatch(/type="module"/);
      expect(attrs).toMatch(/\scrossorigin[\s>]/);
      expect(attrs).toMatch(/src="\/assets\/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.js"/);
      expect(body!.trim()).toBe('');
    }
    expect(html).not.toMatch(/<style\b/i);
    expect(html).not.toMatch(/\son[a-z]+=/i);
    expect(html).toMatch(/<body class="tw-body">\s*<div id="root"><\/div>\s*<\/body>/);
    // Every referenced script and sheet exists in the build.
    for (const [, ref] of html.matchAll(/(?:src|href)="\/(assets\/[^"]+)"/g)) expect(files).toContain(ref);
  });

  it('links the font sheet before the application sheet and asks for the libraries rendering first', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const sheets = [...html.matchAll(/<link rel="stylesheet"[^>]*href="\/assets\/([a-z-]+)-/g)].map((m) => m[1]);
    expect(sheets).toEqual(['vendor', 'index']);
    const order = ['vendor-runtime', 'vendor-react', 'vendor', 'vendor-router', 'vendor-query', 'vendor-ui', 'vendor-markdown'];
    const libraries = [...html.matchAll(/<script type="module"[^>]*src="\/assets\/(vendor[A-Za-z-]*)-[A-Za-z0-9_-]{8}\.js"/g)].map((m) => m[1]!);
    expect(libraries.filter((p) => p !== 'vendor-runtime')[0]).toBe('vendor-react');
    expect(libraries).toEqual([...libraries].sort((a, b) => order.indexOf(a) - order.indexOf(b)));
  });

  it('asks for every chunk the entry imports as a module script of the document, not a preload', () => {
    // A preload is found again only through the engine's memory cache, which the shell's cache model keeps
    // empty: its module loader fetched every preloaded chunk a second time once the entry had been parsed.
    // A module script of the document is in the loader's own module map when the entry imports it.
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    expect(html).not.toMatch(/rel="modulepreload"/);
    const entry = /<script type="module"[^>]*src="\/(assets\/index-[A-Za-z0-9_-]{8}\.js)"/.exec(html)![1]!;
    const imported = [...readFileSync(join(outDir, entry), 'utf8').matchAll(/(?:from|import)\s*["'`]\.\/([^"'`]+\.js)["'`]/g)].map((m) => `assets/${m[1]}`);
    expect(imported.length).toBeGreaterThan(0);
    const scripts = [...html.matchAll(/<script type="module"[^>]*src="\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]!);
    expect(scripts[0]).toBe(entry);
    expect([...new Set(imported)].sort()).toEqual(scripts.slice(1).sort());
  });

  it('leaves the screens a start does not draw to chunks of their own, loaded on use', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const entry = /src="\/(assets\/index-[A-Za-z0-9_-]{8}\.js)"/.exec(html)![1]!;
    const loadedAtStart = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]!);
    const entryCode = readFileSync(join(outDir, entry), 'utf8');
    for (const screen of ['board-page', 'goals-page', 'settings-page', 'analytics-page', 'billing-page', 'bots-page', 'signup-page']) {
      const chunk = files.find((f) => new RegExp(`^assets/${screen}-[A-Za-z0-9_-]{8}\\.js$`).test(f));
      expect(chunk, screen).toBeDefined();
      expect(loadedAtStart, screen).not.toContain(chunk);
      // Named by the entry only in a dynamic import, not in a static one.
      const name = chunk!.slice('assets/'.length).replace('.', '\\.');
      expect(entryCode).toMatch(new RegExp(`import\\(["'\`]\\./${name}["'\`]\\)`));
      expect(entryCode).not.toMatch(new RegExp(`from\\s*["'\`]\\./${name}["'\`]`));
    }
    // The page's own code that a start runs is one chunk: the entry.
    expect(loadedAtStart.filter((f) => f.endsWith('.js') && !/^assets\/vendor-/.test(f))).toEqual([entry]);
  });

  it('leaves the menus\' and dialogs\' library code out of what a start loads, for their first opening', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const loadedAtStart = [...html.matchAll(/src="\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]!);
    // The library marks the elements it draws with attributes of its own name.
    const holdsMenuCode = (f: string) => readFileSync(join(outDir, f), 'utf8').includes('base-ui-');
    expect(files.filter((f) => f.endsWith('.js')).some(holdsMenuCode)).toBe(true);
    expect(loadedAtStart.filter(holdsMenuCode)).toEqual([]);
  });

  it('preloads the Latin faces of the interface and wordmark fonts, in the mode the font sheet fetches them', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    const fonts = [...html.matchAll(/<link rel="preload"([^>]*)>/g)].map((m) => m[1]!);
    expect(fonts.map((attrs) => /href="\/assets\/([a-z-]+)-[A-Za-z0-9_-]{8}\.woff2"/.exec(attrs)?.[1])).toEqual([
      'inter-latin-wght-normal',
      'jetbrains-mono-latin-wght-normal',
    ]);
    // Without crossorigin the preload would be fetched in another mode than the face and not be used.
    for (const attrs of fonts) expect(attrs).toMatch(/as="font" type="font\/woff2" crossorigin/);
    // The sheet's faces name the very files preloaded.
    const sheet = files.find((f) => /^assets\/vendor-[A-Za-z0-9_-]{8}\.css$/.test(f))!;
    const faces = readFileSync(join(outDir, sheet), 'utf8');
    for (const attrs of fonts) expect(faces).toContain(/href="\/(assets\/[^"]+)"/.exec(attrs)![1]!.slice('assets/'.length));
  });

  it('carries the document metadata', () => {
    const html = readFileSync(join(outDir, 'index.html'), 'utf8');
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toContain('<title>Tidewren</title>');
    expect(html).toContain('<meta name="theme-color" content="#000000" />');
    expect(html).toContain('<meta property="og:title" content="Join Tidewren" />');
    expect(html).toMatch(/<meta property="og:image" content="https:\/\/[^"]+\/og-cover\.png" \/>/);
    expect(html).toContain('<link rel="manifest" href="/site.webmanifest" />');
    expect(html).not.toContain('%PUBLIC_ORIGIN%');
    const manifest = JSON.parse(readFileSync(join(outDir, 'site.webmanifest'), 'utf8'));
    expect(manifest).toMatchObject({ name: 'Tidewren', short_name: 'Tidewren', start_url: '/', display: 'standalone' });
    expect(manifest.icons.map((i: { src: string }) => i.src)).toEqual(['/favicon.svg', '/favicon-192.png', '/favicon-512.png']);
    for (const f of ['.well-known/apple-app-site-association', '.well-known/assetlinks.json']) {
      expect(() => JSON.parse(readFileSync(join(outDir, f), 'utf8'))).not.toThrow();
    }
  });

  it('gives the pictures the sizes the document and manifest promise', () => {
    const size = (f: string) => {
      const b = readFileSync(join(outDir, f));
      expect(b.subarray(1, 4).toString('ascii')).toBe('PNG');
      return [b.readUInt32BE(16), b.readUInt32BE(20)];
    };
    expect(size('favicon-16.png')).toEqual([16, 16]);
    expect(size('favicon-32.png')).toEqual([32, 32]);
    expect(size('favicon-192.png')).toEqual([192, 192]);
    expect(size('favicon-512.png')).toEqual([512, 512]);
    expect(size('apple-touch-icon.png')).toEqual([180, 180]);
    expect(size('og-cover.png')).toEqual([1200, 630]);
    const ico = readFileSync(join(outDir, 'favicon.ico'));
    expect([ico.readUInt16LE(0), ico.readUInt16LE(2)]).toEqual([0, 1]);
  });

  it('has one chunk per language but English, and no locale text in another chunk', () => {
    for (const code of LOCALE_CODES) {
      const chunk = files.filter((f) => new RegExp(`^assets/${code}-[A-Za-z0-9_-]{8}\\.js$`).test(f));
      expect(chunk, code).toHaveLength(1);
    }
    expect(files.some((f) => /^assets\/en-/.test(f))).toBe(false);
  });

  it('splits the libraries into vendor chunks and embeds the fonts as files', () => {
    const js = files.filter((f) => f.endsWith('.js'));
    expect(js.some((f) => /^assets\/vendor-react-/.test(f))).toBe(true);
    const css = files.filter((f) => f.endsWith('.css'));
    expect(css.map((f) => f.replace(/-[A-Za-z0-9_-]{8}\.css$/, ''))).toEqual(expect.arrayContaining(['assets/index', 'assets/vendor']));
    const fonts = files.filter((f) => f.endsWith('.woff2'));
    for (const f of fonts) expect(f).toMatch(/^assets\/(inter|lora|jetbrains-mono)-[a-z-]+-wght-(normal|italic)-/);
    const vendorCss = readFileSync(join(outDir, css.find((f) => f.includes('vendor'))!), 'utf8');
    const faces = vendorCss.match(/@font-face/g) ?? [];
    expect(faces.length).toBe(fonts.length);
    // No font request leaves the page's own origin.
    expect(vendorCss).not.toMatch(/url\((?!\/assets\/)/);
  });
});
