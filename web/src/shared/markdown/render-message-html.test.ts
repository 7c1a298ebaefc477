import MarkdownIt from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { cleanAgentText } from './clean-agent-text';
import { escapeHtml } from './escape-html';
import { addIdChips } from './id-chips';
import { highlightMentions, markdownLinks, PARSED_BODIES_MAX, renderMarkdown, renderMessageHtml } from './render-message-html';

const TASK = 'task_abcdefghijkl';
const HASH = '0123456789abcdef0123456789abcdef';

/** The rendered body as a DOM fragment, for checks by element. */
function dom(html: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = html;
  return el;
}

/**
 * The rendering steps before the sanitizer. The sanitizer itself is checked
 * in a real browser (render-message-html.browser.test.ts): the test DOM here
 * does not run it faithfully.
 */
function render(md: string, opts: { agents?: string[]; known?: string[]; titles?: Record<string, string> } = {}): string {
  const html = highlightMentions(
    renderMarkdown(md),
    (h) => (opts.agents ?? []).includes(h),
    opts.known ? (h) => opts.known!.includes(h) : undefined,
  );
  return addIdChips(html, opts.titles ? (id) => opts.titles![id] : undefined);
}

describe('markdown', () => {
  it('renders markdown, bare addresses as links and single line breaks as breaks', () => {
    const el = dom(render('**bold** and https://example.com/x\nnext'));
    expect(el.querySelector('strong')?.textContent).toBe('bold');
    const a = el.querySelector('a')!;
    expect(a.getAttribute('href')).toBe('https://example.com/x');
    expect(el.querySelector('br')).not.toBeNull();
  });

  it('every link opens in a new context without an opener', () => {
    const el = dom(render('[site](https://example.com) and https://example.org/a'));
    const links = [...el.querySelectorAll('a')];
    expect(links).toHaveLength(2);
    for (const a of links) {
      expect(a.getAttribute('target')).toBe('_blank');
      expect(a.getAttribute('rel')).toBe('noopener noreferrer');
    }
  });

  it('typographic replacements are on', () => {
    expect(dom(render('"quoted" -- (c)')).textContent).toContain('“quoted” – ©');
  });

  it('raw HTML is shown as literal text', () => {
    const el = dom(render('<script>alert(1)</script>'));
    expect(el.querySelector('script')).toBeNull();
    expect(el.textContent).toContain('<script>alert(1)</script>');
  });
});

describe('bodies of plain words', () => {
  // Words and marks that are nothing in markdown, and the ones that make a body something else: syntax,
  // links, typographic pairs and replacements, entities, mentions, ids, line breaks and spaces.
  const WORDS_AND_MARKS = [
    'Message', 'the', 'build', 'naïve', 'Straße', '日本語', 'x2', '2024', 'www', 'example', 'com', 'ada', 'e\u0301', HASH, TASK,
    ' ', ' ', ' ', '  ', '. ', '.', ', ', ',', ': ', ':', '! ', '?', '!!!!', '...', '..', '-', '--', '+-', '(c)', '(', ')',
    '@', '*', '**', '_', '`', '#', '> ', '1. ', '\n', '\n\n', "'", '"', '<', '>', '&', '&amp;', '~~', '|', '[', ']', '/', '\\', '\t',
  ];
  const reference = new MarkdownIt({ html: false, linkify: true, breaks: true, typographer: true });

  it('render as the markdown renderer does, however they are made up', () => {
    let seed = 11;
    const pick = () => WORDS_AND_MARKS[(seed = (seed * 48271) % 2147483647) % WORDS_AND_MARKS.length]!;
    let plain = 0;
    for (let n = 0; n < 6000; n++) {
      const body = Array.from({ length: 1 + (n % 9) }, pick).join('');
      const expected = reference.render(body);
      // Links get their new-context attributes here (checked above): the rest is the renderer's own.
      if (expected.includes('<a ')) continue;
      expect(renderMarkdown(body), JSON.stringify(body)).toBe(expected);
      if (expected === `<p>${body}</p>\n`) plain++;
    }
    expect(plain).toBeGreaterThan(300);
  });

  it('a line of words keeps its ids as chips and its mentions highlighted', () => {
    expect(renderMessageHtml(`Landed in ${HASH} today`)).toContain(`<code class="hash" title="${HASH}">`);
    expect(renderMessageHtml('Message 5: the build is green')).toBe('<p>Message 5: the build is green</p>\n');
    expect(renderMessageHtml('Thanks @ada, done.', () => false, undefined, (h) => h === 'ada')).toContain('<span class="mention">@ada</span>');
  });
});

describe('the links of a body', () => {
  it.each<[string, string, string[]]>([
    ['a markdown link and a bare address, in order', 'see [the notes](https://a.example/notes) and https://b.example/x', ['https://a.example/notes', 'https://b.example/x']],
    ['none in plain text', 'nothing to open here', []],
    ['none inside code', '`https://a.example/` and\n\n```\nhttps://b.example/\n```', []],
    ['a link refused by the renderer is left out', '[x](javascript:alert(1)) [y](https://c.example/)', ['https://c.example/']],
  ])('%s', (_name, body, links) => {
    expect(markdownLinks(body)).toEqual(links);
  });

  it('the links and the HTML of a body stay the same however often it is asked for, and after the store is full', () => {
    const body = 'read **this**: https://a.example/page#part';
    const html = renderMarkdown(body);
    const links = [...markdownLinks(body)];
    expect(html).toContain('href="https://a.example/page#part"');
    expect(links).toEqual(['https://a.example/page#part']);
    for (let i = 0; i <= PARSED_BODIES_MAX; i++) renderMarkdown(`filler ${i} https://f${i}.example/`);
    expect(markdownLinks(body)).toEqual(links);
    expect(renderMarkdown(body)).toBe(html);
    expect(markdownLinks(`filler 7 https://f7.example/`)).toEqual(['https://f7.example/']);
  });
});

describe('mentions in rendered text', () => {
  it.each([
    ['plain', '@ann hi', [['mention', '@ann']], {}],
    ['agent', '@kit go', [['mention agent', '@kit']], { agents: ['kit'] }],
    ['broadcast, known or not', '@everyone @channel', [['mention everyone', '@everyone'], ['mention everyone', '@channel']], { known: [] }],
    ['unknown handles are still highlighted', '@zed', [['mention', '@zed']], { known: ['ann'] }],
    ['the written form is kept', '@Ann', [['mention', '@Ann']], {}],
    ['inside link text and code', '[@ann](https://e.com) `@bob`', [['mention', '@ann'], ['mention', '@bob']], {}],
  ] as const)('%s', (_name, md, expected, opts) => {
    const spans = [...dom(render(md, opts as never)).querySelectorAll('span.mention')];
    expect(spans.map((s) => [s.className, s.textContent])).toEqual(expected);
  });

  it('the trailing period stays as plain text after the highlight', () => {
    const p = dom(render('thanks @ann.')).querySelector('p')!;
    expect(p.innerHTML).toBe('thanks <span class="mention">@ann</span>.');
  });

  it('a known bare Korean name keeps 님 and 에게 outside the highlight', () => {
    const p = dom(render('@김철수님에게 부탁', { known: ['김철수'] })).querySelector('p')!;
    expect(p.innerHTML).toBe('<span class="mention">@김철수</span>님에게 부탁');
  });

  it('a one-syllable name with 님 does not resolve to the syllable', () => {
    const p = dom(render('@철님', { known: ['철'] })).querySelector('p')!;
    expect(p.innerHTML).toBe('<span class="mention">@철님</span>');
  });

  it('an e-mail address gets no highlight', () => {
    expect(dom(render('ann@example.com')).querySelector('span.mention')).toBeNull();
  });
});

describe('id chips', () => {
  const cases: [string, string, string, string | null, string | null][] = [
    // name, body, selector, text, href
    ['a task with its title', TASK, 'a.idchip.task', '◇ Ship it', '/board?task=' + TASK],
    ['a task without a title', 'task_zzzzzzzzzzzz', 'a.idchip.task', '◇ task card', '/board?task=task_zzzzzzzzzzzz'],
    ['an approval', 'ap_abcdefghijkl', 'a.idchip.approval', '✓ approval', '/approvals'],
    ['a goal', 'goal_abcdefghijkl', 'a.idchip.goal', '◎ goal', '/goals'],
    ['a file', 'art_abcdefghijkl', 'span.idchip', '▤ file', null],
    ['a message', 'm_abcdefghijklmnop', 'span.idchip', '▸ message', null],
    ['a hash', HASH, 'code.hash', '01234567…', null],
  ];

  it.each(cases)('%s', (_name, body, selector, text, href) => {
    const el = dom(render(body, { titles: { [TASK]: 'Ship it' } }));
    const chip = el.querySelector(selector)!;
    expect(chip.textContent).toBe(text);
    expect(chip.getAttribute('href')).toBe(href);
  });

  it('a task title with markup is shown as text in its chip', () => {
    const title = '<b onclick="x()">Fix</b> & "ship"';
    const chip = dom(render(TASK, { titles: { [TASK]: title } })).querySelector('a.idchip.task')!;
    expect(chip.textContent).toBe('◇ ' + title);
    expect(chip.querySelector('b')).toBeNull();
    expect(chip.getAttributeNames().sort()).toEqual(['class', 'href', 'title']);
  });

  it('a hash keeps its full value as title', () => {
    expect(dom(render(HASH)).querySelector('code.hash')!.getAttribute('title')).toBe(HASH);
  });

  it.each([
    ['too short', 'task_abc'],
    ['too long', 'task_' + 'a'.repeat(29)],
    ['inside a word', 'xtask_abcdefghijkl'],
    ['a message id of 15', 'm_abcdefghijklmno'],
    ['hex of 31', HASH.slice(1)],
    ['upper-case hex', HASH.toUpperCase()],
  ])('%s is no chip', (_name, body) => {
    const el = dom(render(body));
    expect(el.querySelector('.idchip, code.hash')).toBeNull();
  });

  it('a title longer than 60 characters is cut to 57 and an ellipsis', () => {
    const title = 'x'.repeat(61);
    const chip = dom(render(TASK, { titles: { [TASK]: title } })).querySelector('a.idchip')!;
    expect(chip.textContent).toBe('◇ ' + 'x'.repeat(57) + '…');
    const exact = dom(render(TASK, { titles: { [TASK]: 'y'.repeat(60) } })).querySelector('a.idchip')!;
    expect(exact.textContent).toBe('◇ ' + 'y'.repeat(60));
  });

  it('an id inside a link\'s text is left alone', () => {
    const el = dom(render(`[${TASK}](https://e.com)`));
    expect(el.querySelector('.idchip')).toBeNull();
    expect(el.querySelector('a')!.textContent).toBe(TASK);
  });

  it('an id in backticks becomes a bare chip without the code box', () => {
    const p = dom(render('see `' + TASK + '` now')).querySelector('p')!;
    expect(p.querySelector('code')).toBeNull();
    expect(p.querySelector('a.idchip.task')).not.toBeNull();
    const hash = dom(render('`' + HASH + '`')).querySelector('p')!;
    expect(hash.innerHTML).toBe(`<code class="hash" title="${HASH}">01234567…</code>`);
  });

  it('a task title holding an id adds no chip inside the chip', () => {
    const chip = dom(render(TASK, { titles: { [TASK]: 'see ' + HASH } })).querySelector('a.idchip')!;
    expect(chip.querySelector('code')).toBeNull();
  });
});

describe('cleanAgentText', () => {
  it.each([
    ['empty', '', ''],
    ['ids become words', `Moved ${TASK} after ap_abcdefghijkl, goal_abcdefghijkl, art_abcdefghijkl and m_abcdefghijklmnop.`, 'Moved this card after an approval, this goal, the attached file and an earlier message.'],
    ['hashes are shortened', `commit ${HASH}`, 'commit 01234567…'],
    ['a sandbox path becomes its last segment', 'wrote /opt/data/workspace/report.md today', 'wrote report.md today'],
    ['a path after a backtick or quote', 'see `/tmp/x/out.txt` and "/workspace/a/b"', 'see `out.txt` and "b"'],
    ['a bare sandbox root vanishes', 'in /workspace/ now', 'in now'],
    ['a path ending in a root word vanishes', 'cd /opt/data/tmp', 'cd'],
    ['other absolute paths stay', 'read /etc/hosts and /tmpfile', 'read /etc/hosts and /tmpfile'],
    ['loopback addresses', 'open http://localhost:3000/x, or 127.0.0.1:8080.', 'open the server, or the server.'],
    ['port phrases', 'Listening on port 8080 now; reachable via PORT 443.', 'Listening now; reachable.'],
    ['bare ports', 'bound :8080 and ::9000 here', 'bound and here'],
    ['empty parentheses left by a port', 'tools (:8080)', 'tools'],
    ['white space tidy', 'a  b\t\tc ,d\n\n\n\ne', 'a b c,d\n\ne'],
  ])('%s', (_name, input, expected) => expect(cleanAgentText(input)).toBe(expected));

  it('an absent text is empty', () => {
    expect(cleanAgentText(undefined)).toBe('');
    expect(cleanAgentText(null)).toBe('');
  });
});

describe('escapeHtml', () => {
  it('escapes the four characters', () => {
    expect(escapeHtml(`<a href="x">&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&amp;\'&lt;/a&gt;');
  });
});
