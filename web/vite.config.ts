import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const webRoot = fileURLToPath(new URL('.', import.meta.url));

/** The page's version, shown in the sign-in footer and sent with reports. */
export const APP_VERSION = '0.1.33';

/**
 * The public web host named in the document's link-preview metadata. A build
 * for a real deployment sets TIDEWREN_PUBLIC_ORIGIN; the default is a
 * placeholder of ours.
 */
const PUBLIC_ORIGIN = (process.env.TIDEWREN_PUBLIC_ORIGIN ?? 'https://tidewren.example').replace(/\/+$/, '');

function publicOrigin(): Plugin {
  return {
    name: 'tidewren-public-origin',
    transformIndexHtml: (html) => html.replaceAll('%PUBLIC_ORIGIN%', PUBLIC_ORIGIN),
  };
}

/** Preload order of the library chunks: the shared helpers, rendering, then what builds on it. */
const PRELOAD_ORDER = ['vendor-runtime', 'vendor-react', 'vendor', 'vendor-router', 'vendor-query', 'vendor-ui', 'vendor-markdown'];

/**
 * Puts the document's preloads in the libraries' order and the font sheet
 * before the application's sheet, whatever order the bundler found them in.
 * The library chunks the entry imports are then module scripts of the
 * document rather than preloads: the module loader finds a module script in
 * its own module map when the entry imports it, where a preload is found only
 * through the engine's memory cache, which the shell's cache model keeps
 * empty, so the shell's engine asked for every library chunk a second time,
 * after the entry had arrived and been parsed. Each library module still runs
 * once, in the order of the entry's imports.
 */
function orderHeadLinks(): Plugin {
  const rank = (tag: string) => {
    const name = /\/assets\/(.+)-[A-Za-z0-9_-]{8}\.(?:js|css)"/.exec(tag)?.[1] ?? '';
    const i = PRELOAD_ORDER.indexOf(name);
    return i < 0 ? PRELOAD_ORDER.length : i;
  };
  const reorder = (html: string, pattern: RegExp, by: (tag: string) => number) => {
    const tags = html.match(pattern) ?? [];
    if (tags.length < 2) return html;
    const sorted = [...tags].sort((a, b) => by(a) - by(b));
    let i = 0;
    return html.replace(pattern, () => sorted[i++]!);
  };
  return {
    name: 'tidewren-head-order',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html) => {
        let out = reorder(html, /<link rel="modulepreload"[^>]*>/g, rank);
        out = reorder(out, /<link rel="stylesheet"[^>]*>/g, (tag) => (tag.includes('/assets/vendor-') ? 0 : 1));
        return out.replace(/<link rel="modulepreload" crossorigin href="([^"]+)">/g, '<script type="module" crossorigin src="$1"></script>');
      },
    },
  };
}

/**
 * The text faces every screen draws with (the interface's and the wordmark's, Latin subset), preloaded by the
 * document. Without it the browser asks for them only once its first layout has met text in them, which in
 * the app is inside the first render, and lays the whole page out again when they arrive.
 */
const PRELOADED_FONTS = [/^assets\/inter-latin-wght-normal-[A-Za-z0-9_-]{8}\.woff2$/, /^assets\/jetbrains-mono-latin-wght-normal-[A-Za-z0-9_-]{8}\.woff2$/];

function preloadFonts(): Plugin {
  return {
    name: 'tidewren-preload-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (_html, ctx) => {
        const files = Object.keys(ctx.bundle ?? {});
        return PRELOADED_FONTS.map((pattern) => {
          const file = files.find((name) => pattern.test(name));
          if (!file) throw new Error(`no built font matches ${pattern}`);
          return { tag: 'link', attrs: { rel: 'preload', href: `/${file}`, as: 'font', type: 'font/woff2', crossorigin: '' }, injectTo: 'head' as const };
        });
      },
    },
  };
}

/**
 * Library chunks by role, so a change in one library leaves the others'
 * hashed files (and the shell's script hashes for them) as they were.
 * Everything else from node_modules, and the font faces, go to "vendor".
 */
const VENDOR_GROUPS: [RegExp, string][] = [
  [/\/node_modules\/(react|react-dom|scheduler)\//, 'vendor-react'],
  [/\/node_modules\/(react-router|cookie|set-cookie-parser)\//, 'vendor-router'],
  [/\/node_modules\/@tanstack\//, 'vendor-query'],
  // Menus, dialogs and popups, loaded when first opened: apart from the icons the start draws.
  [/\/node_modules\/(@base-ui|@base-ui-components|reselect)\//, 'vendor-menus'],
  [/\/node_modules\/(@floating-ui|tabbable)\//, 'vendor-floating'],
  [/\/node_modules\/(lucide-react|use-sync-external-store)\//, 'vendor-ui'],
  [/\/node_modules\/(marked|dompurify)\//, 'vendor-markdown'],
];

/** The library chunks a start does not load: each is loaded with the code that first opens what it draws. */
const ON_USE_CHUNKS = new Set(['vendor-menus', 'vendor-floating']);

function startChunkFor(id: string): string | null {
  const chunk = chunkFor(id);
  return chunk && !ON_USE_CHUNKS.has(chunk) ? chunk : null;
}

export function chunkFor(id: string): string | undefined {
  const path = id.replaceAll('\\', '/');
  if (path.endsWith('/src/shared/ui/fonts.css')) return 'vendor';
  if (!path.includes('/node_modules/')) return undefined;
  for (const [pattern, name] of VENDOR_GROUPS) if (pattern.test(path)) return name;
  return 'vendor';
}

export default defineConfig({
  root: webRoot,
  base: '/',
  publicDir: 'public',
  plugins: [react(), publicOrigin(), orderHeadLinks(), preloadFonts()],
  define: {
    __APP_VERSION__: JSON.stringify(APP_VERSION),
  },
  server: { port: 5183, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    // Every font and picture stays a file of its own: no data: addresses.
    assetsInlineLimit: 0,
    cssCodeSplit: true,
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: [
            // The libraries a start runs are grouped first: a group takes along the modules its own import that
            // no group has taken yet, and the libraries loaded on first use import React.
            { name: (id) => startChunkFor(id), priority: 3 },
            { name: (id) => chunkFor(id) ?? null, priority: 2 },
            // The page's own code that every start runs (reached from the entry through static imports) is one
            // chunk; what only the screens loaded on use reach is left to the bundler, which gives each screen a
            // chunk of its own and the code several of them share chunks of their own.
            { name: 'app', test: (id) => !id.replaceAll('\\', '/').includes('/node_modules/'), tags: ['$initial'], priority: 1 },
          ],
        },
        entryFileNames: 'assets/[name]-[hash].js',
        // The bundler's own module-interop helpers, shared by the library
        // chunks, form a chunk of their own; it is named as one of them.
        chunkFileNames: (chunk) => (chunk.name === 'rolldown-runtime' ? 'assets/vendor-runtime-[hash].js' : 'assets/[name]-[hash].js'),
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
});
