// Message bodies (markdown by people and agents) to safe HTML.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';
import { addIdChips, holdsIds, splitTags, type TaskTitleLookup } from './id-chips';
import { BROADCAST_HANDLES, matchHandle, scanMentions } from './mentions';
import { isPlainHtml } from './plain-html';

export type HandlePredicate = (handle: string) => boolean;

/** Raw HTML is shown as text; bare addresses become links; single line breaks are kept. */
const markdown = new MarkdownIt({ html: false, linkify: true, breaks: true, typographer: true });

const defaultLinkOpen =
  markdown.renderer.rules.link_open ?? ((tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options));
markdown.renderer.rules.link_open = (tokens, idx, options, env, self) => {
  const token = tokens[idx]!;
  token.attrSet('target', '_blank');
  token.attrSet('rel', 'noopener noreferrer');
  return defaultLinkOpen(tokens, idx, options, env, self);
};

const ALLOWED_ATTR = ['class', 'href', 'title', 'target', 'rel', 'style'];
const ADD_ATTR = ['target', 'rel'];

/** Highlights the mentions in the text pieces of rendered HTML. */
export function highlightMentions(html: string, isAgentHandle: HandlePredicate, isKnownHandle?: HandlePredicate): string {
  const parts = splitTags(html);
  for (let i = 0; i < parts.length; i += 2) {
    const text = parts[i]!;
    const tokens = scanMentions(text, true);
    if (tokens.length === 0) continue;
    let out = '';
    let at = 0;
    for (const token of tokens) {
      const resolved = isKnownHandle
        ? (matchHandle(token.handle, (h) => BROADCAST_HANDLES.has(h) || isKnownHandle(h)) ?? token.handle)
        : token.handle;
      let shown = token.written;
      let particle = '';
      if (resolved.length < token.handle.length) {
        const rest = token.handle.slice(resolved.length);
        if (shown.endsWith(rest)) {
          shown = shown.slice(0, shown.length - rest.length);
          particle = rest;
        }
      }
      const cls = BROADCAST_HANDLES.has(resolved) ? 'mention everyone' : isAgentHandle(resolved) ? 'mention agent' : 'mention';
      out += text.slice(at, token.index) + `<span class="${cls}">@${shown}</span>${particle}${token.trail}`;
      at = token.index + 1 + token.written.length + token.trail.length;
    }
    parts[i] = out + text.slice(at);
  }
  return parts.join('');
}

/**
 * One line of words, single spaces and the marks that end a word (each followed by a space or the end),
 * starting with a letter: nothing in it is markdown's syntax, a link, a typographic pair or replacement, a
 * mention or a character to escape, so the renderer makes it one paragraph of the text as it stands. Most
 * messages are such a line; they are not parsed.
 */
const PLAIN_LINE = /^\p{L}(?:[\p{L}\p{M}\p{N}]| (?! |$)|[.,:;?!](?= |$))*$/u;
const NO_LINKS: readonly string[] = Object.freeze([]);

/** The HTML of a body that is one plain line (see PLAIN_LINE), or null for any other body. */
function plainLineHtml(bodyMd: string): string | null {
  return PLAIN_LINE.test(bodyMd) ? `<p>${bodyMd}</p>\n` : null;
}

interface ParsedBody {
  html: string;
  /** The addresses of the body's links, as rendered, in order. */
  links: readonly string[];
}

// A body is parsed once for both its HTML and its links (the link previews ask for them beside the row's
// own rendering); bodies are kept by text, and the whole store is dropped when it is full.
const parsedBodies = new Map<string, ParsedBody>();
export const PARSED_BODIES_MAX = 2000;

function parseBody(bodyMd: string): ParsedBody {
  const plain = plainLineHtml(bodyMd);
  if (plain !== null) return { html: plain, links: NO_LINKS };
  let parsed = parsedBodies.get(bodyMd);
  if (parsed) return parsed;
  const env = {};
  const tokens = markdown.parse(bodyMd, env);
  const links: string[] = [];
  for (const block of tokens) {
    for (const token of block.children ?? []) {
      if (token.type !== 'link_open') continue;
      const href = token.attrGet('href');
      if (typeof href === 'string' && href !== '') links.push(href);
    }
  }
  parsed = { html: markdown.renderer.render(tokens, markdown.options, env), links };
  if (parsedBodies.size >= PARSED_BODIES_MAX) parsedBodies.clear();
  parsedBodies.set(bodyMd, parsed);
  return parsed;
}

/** Markdown to HTML with raw HTML shown as text and links opening a new context. Not yet sanitised. */
export function renderMarkdown(bodyMd: string): string {
  return parseBody(bodyMd ?? '').html;
}

/** The addresses of the links a body renders (bare addresses too), in order, as the rendered HTML has them. */
export function markdownLinks(bodyMd: string): readonly string[] {
  return parseBody(bodyMd ?? '').links;
}

/**
 * Markdown to sanitised HTML: render (raw HTML off, links opening a new
 * context without an opener), highlight mentions, add id chips, and last
 * sanitise, since the two middle steps build markup as text (HTML of the
 * renderer's plain markup only is already what the sanitiser would answer).
 */
export function renderMessageHtml(
  bodyMd: string,
  isAgentHandle: HandlePredicate = () => false,
  taskTitle?: TaskTitleLookup,
  isKnownHandle?: HandlePredicate,
): string {
  // A plain line holds no mention ("@" is not in it) and is plain markup; only an id can make it another.
  const plain = plainLineHtml(bodyMd ?? '');
  if (plain !== null && !holdsIds(bodyMd)) return plain;
  let html = renderMarkdown(bodyMd);
  html = highlightMentions(html, isAgentHandle, isKnownHandle);
  html = addIdChips(html, taskTitle);
  // The plain markup these steps write is what the sanitiser gives back as it is (see plain-html.ts).
  return isPlainHtml(html) ? html : sanitizeMessageHtml(html);
}

/** The sanitiser with the message settings: the attribute list replaced, link targets kept. */
export function sanitizeMessageHtml(html: string): string {
  return DOMPurify.sanitize(html, { ALLOWED_ATTR, ADD_ATTR });
}
