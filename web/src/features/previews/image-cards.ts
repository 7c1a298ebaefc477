// Fenced "image-cards" blocks in a message body: JSON describing up to eight
// outside pictures, shown as a card grid instead of a code block.
import { isSafeImageUrl } from './api/preview-rules';

export const IMAGE_CARDS_MAX = 8;

export interface ImageCard {
  url: string;
  title?: string;
  source?: string;
  link?: string;
  alt?: string;
}

export type BodyBlock = { kind: 'text'; text: string } | { kind: 'cards'; cards: ImageCard[] };

const TRIM = /^[ \t\r\n\f]+|[ \t\r\n\f]+$/g;

function cardText(value: unknown, max: number): string | undefined {
  if (typeof value !== 'string') return undefined;
  const trimmed = value.replace(TRIM, '');
  if (trimmed === '') return undefined;
  return Array.from(trimmed).slice(0, max).join('');
}

/** The cards of a block body, or null when it is no valid card list. */
export function parseCardList(body: string): ImageCard[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return null;
  }
  const list: unknown =
    Array.isArray(parsed) ? parsed
    : parsed !== null && typeof parsed === 'object' ? (parsed as { cards?: unknown }).cards
    : undefined;
  if (!Array.isArray(list)) return null;
  const cards: ImageCard[] = [];
  const seen = new Set<string>();
  for (const item of list) {
    if (cards.length >= IMAGE_CARDS_MAX) break;
    if (item === null || typeof item !== 'object' || Array.isArray(item)) continue;
    const raw = item as Record<string, unknown>;
    const url = typeof raw.url === 'string' ? raw.url.replace(TRIM, '') : '';
    if (!isSafeImageUrl(url) || seen.has(url)) continue;
    seen.add(url);
    const card: ImageCard = { url };
    const title = cardText(raw.title, 80);
    const source = cardText(raw.source, 60);
    const alt = cardText(raw.alt, 120);
    const link = typeof raw.link === 'string' ? raw.link.replace(TRIM, '') : '';
    if (title !== undefined) card.title = title;
    if (source !== undefined) card.source = source;
    if (alt !== undefined) card.alt = alt;
    if (isSafeImageUrl(link)) card.link = link;
    cards.push(card);
  }
  return cards.length > 0 ? cards : null;
}

interface Fence {
  char: '`' | '~';
  length: number;
  info: string;
}

const OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;

function openingFence(line: string): Fence | null {
  const m = OPEN.exec(line.replace(/\r?\n$/, ''));
  if (!m) return null;
  const run = m[1]!;
  const info = m[2]!;
  const char = run[0] as '`' | '~';
  // A backtick in a backtick fence's info string makes it inline code, not a fence.
  if (char === '`' && info.includes('`')) return null;
  return { char, length: run.length, info };
}

function closesFence(line: string, fence: Fence): boolean {
  const text = line.replace(/\r?\n$/, '');
  const m = /^ {0,3}(`+|~+)[ \t]*$/.exec(text);
  return m !== null && m[1]![0] === fence.char && m[1]!.length >= fence.length;
}

function isCardInfo(info: string): boolean {
  return info.trim().replace(/[A-Z]/g, (c) => c.toLowerCase()) === 'image-cards';
}

/** Splits a body into text blocks and card blocks, in order; white-space-only text blocks are dropped. */
export function parseImageCards(text: string): BodyBlock[] {
  const lines = text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
  const blocks: BodyBlock[] = [];
  let current = '';
  const endText = () => {
    if (current.trim() !== '') blocks.push({ kind: 'text', text: current });
    current = '';
  };

  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    const fence = openingFence(line);
    if (!fence) {
      current += line;
      i++;
      continue;
    }
    let close = -1;
    for (let j = i + 1; j < lines.length; j++) {
      if (closesFence(lines[j]!, fence)) {
        close = j;
        break;
      }
    }
    if (fence.char === '`' && isCardInfo(fence.info)) {
      if (close < 0) {
        current += lines.slice(i).join('');
        break;
      }
      const cards = parseCardList(lines.slice(i + 1, close).join(''));
      if (cards) {
        endText();
        blocks.push({ kind: 'cards', cards });
      } else {
        current += lines.slice(i, close + 1).join('');
      }
      i = close + 1;
      continue;
    }
    // Any other fence: its lines are text, up to its closing line or the end.
    const end = close < 0 ? lines.length : close + 1;
    current += lines.slice(i, end).join('');
    i = end;
  }
  endText();
  return blocks;
}
