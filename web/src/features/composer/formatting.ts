// The formatting shortcuts: each answers the new text and the selection to set.

export interface Edit {
  text: string;
  start: number;
  end: number;
}

export function wrapSelection(text: string, start: number, end: number, marker: string): Edit {
  const inner = start === end ? 'text' : text.slice(start, end);
  const out = text.slice(0, start) + marker + inner + marker + text.slice(end);
  return { text: out, start: start + marker.length, end: start + marker.length + inner.length };
}

export function makeLink(text: string, start: number, end: number): Edit {
  const inner = start === end ? 'text' : text.slice(start, end);
  const link = '[' + inner + '](url)';
  const urlAt = start + inner.length + 3;
  return { text: text.slice(0, start) + link + text.slice(end), start: urlAt, end: urlAt + 3 };
}

export function makeList(text: string, start: number, end: number): Edit {
  const lineStart = text.lastIndexOf('\n', start - 1) + 1;
  let lineEnd = text.indexOf('\n', end);
  if (lineEnd < 0) lineEnd = text.length;
  const lines = text.slice(lineStart, lineEnd).split('\n');
  let added = 0;
  let addedBeforeStart = 0;
  const out = lines.map((line, i) => {
    if (line.startsWith('- ')) return line;
    added += 2;
    if (i === 0) addedBeforeStart = 2;
    return '- ' + line;
  });
  return {
    text: text.slice(0, lineStart) + out.join('\n') + text.slice(lineEnd),
    start: start + addedBeforeStart,
    end: end + added,
  };
}

export function insertAt(text: string, start: number, end: number, insert: string): Edit {
  const at = start + insert.length;
  return { text: text.slice(0, start) + insert + text.slice(end), start: at, end: at };
}

/** Appends a prompt to the body: unchanged when it already ends with it, alone when the body is blank. */
export function appendPrompt(body: string, text: string): string {
  const trimmed = body.replace(/\s+$/, '');
  if (trimmed.endsWith(text)) return body;
  if (trimmed === '') return text;
  return trimmed + '\n\n' + text;
}

export const EMOJI_PALETTE = ['👍', '❤️', '😂', '🎉', '🔥', '🙏', '✅', '👀', '🚀', '🍜', '😊', '😢', '🤔', '💯', '👋', '🙌'] as const;
