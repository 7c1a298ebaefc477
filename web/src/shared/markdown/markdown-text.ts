import { renderMarkdown } from './render-message-html';

/**
 * A message body as the words it shows, on one line: what a screen reader should say for it, without the
 * markdown's marks. The rendered markup is only parsed, never put into the page.
 */
export function markdownText(bodyMd: string): string {
  const doc = new DOMParser().parseFromString(renderMarkdown(bodyMd), 'text/html');
  return (doc.body.textContent ?? '').replace(/\s+/g, ' ').trim();
}
