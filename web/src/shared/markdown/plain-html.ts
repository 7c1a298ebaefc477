// Whether rendered message HTML is made only of the plain markup the renderer
// itself writes (paragraphs, emphasis, lists, code, quotes, tables, links to
// web, mail and in-app addresses, mention and id-chip spans), every tag and
// attribute written the renderer's own way. Such HTML is what the sanitiser
// would give back unchanged, so it is used as it is; anything else (an image,
// an attribute or address of another kind, a comment, a tag written any other
// way) goes through the sanitiser. The sanitiser builds a whole document per
// call, which on a busy conversation is most of the time a new row takes.

const TAGS = new Set([
  'p', 'br', 'hr', 'strong', 'em', 's', 'code', 'pre', 'blockquote', 'ul', 'ol', 'li',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'a', 'span', 'table', 'thead', 'tbody', 'tr', 'th', 'td',
]);

/** Each attribute the plain markup has, with the values it writes. */
const ATTRIBUTE_VALUES = new Map<string, RegExp>([
  ['class', /^[A-Za-z0-9 _-]*$/],
  // Web and mail addresses, and in-app paths (not "//host", which leaves the app).
  ['href', /^(?:https?:\/\/|mailto:|\/(?!\/)|#)[^"]*$/],
  ['title', /^[^"]*$/],
  ['target', /^_blank$/],
  ['rel', /^noopener noreferrer$/],
  ['style', /^text-align:(?:left|right|center)$/],
]);

const TAG = /^<(\/?)([a-z][a-z0-9]*)((?:\s[a-z]+="[^"<>]*")*)\s*>$/;
const ATTRIBUTE = /\s([a-z]+)="([^"<>]*)"/g;

/** True when every tag of `html` is one of the plain markup's, written its way; text holds no raw "<". */
export function isPlainHtml(html: string): boolean {
  let at = 0;
  while (true) {
    const open = html.indexOf('<', at);
    if (open < 0) return true;
    const close = html.indexOf('>', open);
    if (close < 0) return false;
    const tag = TAG.exec(html.slice(open, close + 1));
    if (!tag || !TAGS.has(tag[2]!)) return false;
    const attributes = tag[3]!;
    if (attributes !== '') {
      if (tag[1] === '/') return false;
      for (const [, name, value] of attributes.matchAll(ATTRIBUTE)) {
        const allowed = ATTRIBUTE_VALUES.get(name!);
        if (!allowed || !allowed.test(value!)) return false;
      }
    }
    at = close + 1;
  }
}
