// @vitest-environment node
// The rendered HTML of hostile bodies, put into a real page of Debian's
// chromium: nothing runs, no dialog opens, nothing is fetched.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const TASK = 'task_abcdefghijkl';
const HOSTILE_TITLE = '<img src=x onerror="window.__ran=(window.__ran||0)+1">"\'><script>window.__ran=1</script>';

const bodies = [
  '<script>window.__ran=1</script>',
  '<img src=x onerror="window.__ran=1">',
  '<a href="javascript:window.__ran=1">x</a>',
  '[click](javascript:window.__ran=1)',
  '[click](JaVaScRiPt:window.__ran=1)',
  '[click](<javascript:window.__ran=1>)',
  '[click](java&#x73;cript:window.__ran=1)',
  '[click](&#106;avascript:window.__ran=1)',
  '[click](vbscript:msgbox(1))',
  '[click](data:text/html;base64,PHNjcmlwdD53aW5kb3cuX19yYW49MTwvc2NyaXB0Pg==)',
  '[click](data:image/png;base64,AAAA)',
  '![pic](data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9ImFsZXJ0KDEpIi8+)',
  '![pic](https://203.0.113.9/tracker.png)',
  '[ref]\n\n[ref]: javascript:window.__ran=1',
  '<javascript:window.__ran=1>',
  '<svg onload="window.__ran=1"></svg>',
  '<iframe srcdoc="<script>parent.__ran=1</script>"></iframe>',
  '[x](https://e.invalid/" onmouseover="window.__ran=1)',
  '[x](https://e.invalid/"onmouseover="window.__ran=1")',
  '[x](https://e.invalid/ "title\\" onmouseover=\\"window.__ran=1")',
  '@ann" onmouseover="window.__ran=1',
  '@ann<img/src/onerror=window.__ran=1>',
  '`<img src=x onerror=window.__ran=1>`',
  '```\n</code><script>window.__ran=1</script>\n```',
  '```"><img src=x onerror=window.__ran=1>\ncode\n```',
  '| a |\n|:-:|\n| <img src=x onerror=window.__ran=1> |',
  '<style>body{background:url(https://e.invalid/x)}</style>',
  '<form action="javascript:window.__ran=1"><button>go</button></form>',
  '<math><mtext><table><mglyph><style><img src=x onerror=window.__ran=1>',
  TASK + ' `' + TASK + '` [' + TASK + '](https://e.invalid)',
  '<a href="https://e.invalid" target="_self" rel="opener" onclick="window.__ran=1">x</a>',
];

/** Bodies of the everyday kinds: the markup they render to is what the sanitiser leaves as it is. */
const plainBodies = [
  '**b** _i_ ~~s~~ `c`\nnext line',
  '# Title\n\n## Sub\n\n---\n\n> quoted **text**',
  '- one\n- two\n\n1. first\n2. second',
  '3. starts at three\n4. four',
  '```ts\nconst a = 1 < 2 && "x";\n```',
  '| left | mid | right |\n|:--|:-:|--:|\n| 1 | 2 | 3 |',
  'mail ann@example.invalid, see https://example.invalid/a?b=1&c=2#d and [docs](https://example.invalid/docs "The docs")',
  '@ann @everyone "quotes" -- dashes... (c)',
  TASK + ' and ' + '0123456789abcdef0123456789abcdef' + ' and `' + TASK + '`',
  '[in app](/board) and [a mail](mailto:ann@example.invalid)',
];

let browser: Browser;
let page: Page;
const dialogs: string[] = [];
const outside: string[] = [];

beforeAll(async () => {
  expect(existsSync(CHROMIUM), `chromium at ${CHROMIUM}`).toBe(true);
  const entry = fileURLToPath(new URL('./render-message-html.ts', import.meta.url));
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    build: { write: false, minify: false, lib: { entry, formats: ['iife'], name: 'Md', fileName: 'md' } },
  });
  const outputs = Array.isArray(result) ? result : [result];
  const chunk = (outputs[0] as { output: { type: string; code?: string }[] }).output.find((o) => o.type === 'chunk');
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  const context = await browser.newContext();
  // Nothing leaves the machine; anything the page tries to fetch is recorded and refused.
  await context.route('**/*', (route) => {
    outside.push(route.request().url());
    return route.abort();
  });
  page = await context.newPage();
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  await page.setContent('<!doctype html><html><body><div id="out"></div></body></html>');
  await page.addScriptTag({ content: chunk!.code! });
}, 120_000);

afterAll(async () => {
  await browser?.close();
});

interface Seen {
  html: string;
  /** Whether the sanitiser, given the rendered HTML, leaves the same document. */
  unchanged: boolean;
  ran: unknown;
  elements: { tag: string; attrs: [string, string][] }[];
  text: string;
}

/** Renders the body into the page, pokes every element the way a reader would, and reports. */
function show(body: string): Promise<Seen> {
  return page.evaluate(
    async ({ body, task, title }) => {
      const w = window as unknown as {
        __ran?: unknown;
        Md: {
          renderMessageHtml: (md: string, a?: (h: string) => boolean, t?: (id: string) => string | undefined) => string;
          sanitizeMessageHtml: (html: string) => string;
        };
      };
      delete w.__ran;
      const out = document.getElementById('out')!;
      const html = w.Md.renderMessageHtml(body, () => false, (id) => (id === task ? title : undefined));
      const probe = document.createElement('template');
      probe.innerHTML = w.Md.sanitizeMessageHtml(html);
      const sanitised = probe.innerHTML;
      probe.innerHTML = html;
      const unchanged = probe.innerHTML === sanitised;
      out.innerHTML = html;
      for (const el of out.querySelectorAll('*')) {
        for (const type of ['mouseover', 'mouseenter', 'focus', 'load', 'error', 'animationstart']) {
          el.dispatchEvent(new Event(type));
        }
        // Following a web or in-app link would leave the page; any other address is clicked,
        // since only such an address (a script or data one) could run here.
        const href = el.getAttribute('href');
        if (href !== null && !/^(https?:|mailto:|\/)/i.test(href.trim())) (el as HTMLElement).click();
      }
      await new Promise((r) => setTimeout(r, 30));
      const elements = [...out.querySelectorAll('*')].map((el) => ({
        tag: el.tagName.toLowerCase(),
        attrs: el.getAttributeNames().map((n): [string, string] => [n, el.getAttribute(n) ?? '']),
      }));
      return { html, unchanged, ran: w.__ran, elements, text: (out.textContent ?? '').trim() };
    },
    { body, task: TASK, title: HOSTILE_TITLE },
  );
}

describe('message rendering in a real browser', () => {
  it.each([...bodies, ...plainBodies])('%s runs nothing, and is what the sanitiser leaves as it is', async (body) => {
    const seen = await show(body);
    expect(seen.ran, seen.html).toBeUndefined();
    expect(seen.unchanged, seen.html).toBe(true);
    for (const el of seen.elements) {
      expect(['script', 'iframe', 'svg', 'math', 'form', 'style', 'object', 'embed', 'base', 'meta']).not.toContain(el.tag);
      for (const [name, value] of el.attrs) {
        expect(['class', 'href', 'title', 'target', 'rel', 'style'], `${el.tag} ${name}`).toContain(name);
        if (name === 'href') expect(value, seen.html).toMatch(/^(https?:\/\/|\/(?!\/)|mailto:)/i);
      }
      const attrs = Object.fromEntries(el.attrs);
      // Links of the body open a new context without an opener; the chips are the page's own links.
      if (el.tag === 'a' && !/\bidchip\b/.test(attrs.class ?? '')) {
        expect(attrs, seen.html).toMatchObject({ target: '_blank', rel: 'noopener noreferrer' });
      }
    }
  });

  it('opened no dialog and fetched nothing', () => {
    expect(dialogs).toEqual([]);
    expect(outside).toEqual([]);
  });

  it('shows raw HTML as literal text', async () => {
    const seen = await show('<b>bold?</b> <script>x</script>');
    expect(seen.elements.map((e) => e.tag)).toEqual(['p']);
    expect(seen.text).toBe('<b>bold?</b> <script>x</script>');
  });

  it('keeps the markup markdown makes, with links opening a new context', async () => {
    const seen = await show('**b** _i_ `c`\n\n- one\n\n> quote\n\nhttps://example.invalid/x @ann ' + TASK);
    const tags = seen.elements.map((e) => e.tag);
    for (const tag of ['p', 'strong', 'em', 'code', 'ul', 'li', 'blockquote', 'a', 'span']) expect(tags).toContain(tag);
    const links = seen.elements.filter((e) => e.tag === 'a').map((e) => Object.fromEntries(e.attrs));
    expect(links).toEqual([
      { href: 'https://example.invalid/x', target: '_blank', rel: 'noopener noreferrer' },
      { class: 'idchip task', href: '/board?task=' + TASK, title: 'Open card' },
    ]);
    expect(seen.elements.find((e) => e.tag === 'span')!.attrs).toEqual([['class', 'mention']]);
  });

  it('a markdown picture keeps no address', async () => {
    const seen = await show('![alt](https://example.invalid/a.png)');
    const img = seen.elements.find((e) => e.tag === 'img');
    expect(img?.attrs ?? []).toEqual([]);
  });

  it('a task title with markup is only text', async () => {
    const seen = await show(TASK);
    expect(seen.text).toBe('◇ ' + HOSTILE_TITLE.slice(0, 57) + '…');
    expect(seen.elements.map((e) => e.tag)).toEqual(['p', 'a']);
  });
});
