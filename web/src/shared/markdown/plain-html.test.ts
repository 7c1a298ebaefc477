import { describe, expect, it } from 'vitest';
import { isPlainHtml } from './plain-html';
import { highlightMentions, renderMarkdown } from './render-message-html';
import { addIdChips } from './id-chips';

describe('isPlainHtml', () => {
  it.each([
    ['paragraphs, emphasis and breaks', '<p><strong>a</strong> <em>b</em> <s>c</s><br>\nd &amp; &lt;e&gt;</p>\n'],
    ['a web link opening a new context', '<p><a href="https://a.example/x?b=1&amp;c=2" title="t" target="_blank" rel="noopener noreferrer">x</a></p>'],
    ['an in-app chip and a mention', '<p><a class="idchip task" href="/board?task=task_1" title="Open card">◇ t</a> <span class="mention agent">@q</span></p>'],
    ['a table cell aligned', '<table><thead><tr><th style="text-align:right">a</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>'],
    ['code with its language', '<pre><code class="language-ts">a &lt; b\n</code></pre>\n'],
  ])('takes %s', (_name, html) => {
    expect(isPlainHtml(html)).toBe(true);
  });

  it.each([
    ['a picture', '<p><img src="https://a.example/a.png" alt="a"></p>'],
    ['an event handler', '<p><span class="mention" onmouseover="x()">@a</span></p>'],
    ['a script address', '<a href="javascript:alert(1)">x</a>'],
    ['an address to another host without a scheme', '<a href="//evil.example/">x</a>'],
    ['a relative address', '<a href="board">x</a>'],
    ['a style other than alignment', '<td style="background:url(https://a.example/)">1</td>'],
    ['an unknown tag', '<p><iframe></iframe></p>'],
    ['a comment', '<p><!-- x --></p>'],
    ['a raw "<" in text', '<p>a < b</p>'],
    ['an attribute without quotes', '<a href=https://a.example/>x</a>'],
    ['an attribute in single quotes', "<a href='https://a.example/'>x</a>"],
    ['a numbered list that starts elsewhere', '<ol start="3"><li>a</li></ol>'],
    ['a tag in capitals', '<P>a</P>'],
    ['a closing tag with attributes', '<p>a</p class="x">'],
    ['an attribute named like an object member', '<p constructor="x">a</p>'],
    ['an unclosed tag', '<p>a</p'],
  ])('leaves %s to the sanitiser', (_name, html) => {
    expect(isPlainHtml(html)).toBe(false);
  });

  it('takes what the renderer writes for everyday bodies', () => {
    for (const body of ['**b** _i_ `c`\nnext', '- a\n- b\n\n> q', 'see https://a.example/x and @ann', '```js\nx < 1\n```', '| a | b |\n|:-:|--:|\n| 1 | 2 |']) {
      const html = addIdChips(highlightMentions(renderMarkdown(body), () => false), undefined);
      expect(isPlainHtml(html), html).toBe(true);
    }
  });
});
