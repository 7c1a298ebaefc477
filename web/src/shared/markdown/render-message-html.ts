// Message bodies (markdown by people and agents) to safe HTML.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';
import { addIdChips, splitTags, type TaskTitleLookup } from './id-chips';
import { BROADCAST_HANDLES, matchHandle, scanMentions } from './mentions';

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

/** Markdown to HTML with raw HTML shown as text and links opening a new context. Not yet sanitised. */
export function renderMarkdown(bodyMd: string): string {
  return markdown.render(bodyMd ?? '');
}

/**
 * Markdown to sanitised HTML: render (raw HTML off, links opening a new
 * context without an opener), highlight mentions, add id chips, and last
 * sanitise, since the two middle steps build markup as text.
 */
export function renderMessageHtml(
  bodyMd: string,
  isAgentHandle: HandlePredicate = () => false,
  taskTitle?: TaskTitleLookup,
  isKnownHandle?: HandlePredicate,
): string {
  let html = renderMarkdown(bodyMd);
  html = highlightMentions(html, isAgentHandle, isKnownHandle);
  html = addIdChips(html, taskTitle);
  return DOMPurify.sanitize(html, { ALLOWED_ATTR, ADD_ATTR });
}
