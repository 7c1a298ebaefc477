// Agent-written plain text (briefs, summaries) made readable for people.

const ID_WORDS: [RegExp, string][] = [
  [/\btask_[a-z0-9]{12,28}\b/g, 'this card'],
  [/\bap_[a-z0-9]{12,28}\b/g, 'an approval'],
  [/\bgoal_[a-z0-9]{12,28}\b/g, 'this goal'],
  [/\bart_[a-z0-9]{12,28}\b/g, 'the attached file'],
  [/\bm_[a-z0-9]{16,28}\b/g, 'an earlier message'],
];

const HASH = /\b[0-9a-f]{32,64}\b/g;

/** A sandbox path at the start or after white space, "(", a quote, a backtick, "[" or "<". */
const SANDBOX_PATH = /(^|[\s("'“‘`[<])\/(opt\/data|workspace|tmp)((?:\/[\w.@%+-]+)*)\/?(?![\w.@%+-])/g;
const SANDBOX_ROOTS = new Set(['workspace', 'tmp', 'data']);

const LOOPBACK = /(?:https?:\/\/)?\b(?:localhost|127\.0\.0\.1|0\.0\.0\.0)\b(?::\d{2,5}\b)?(?:\/[^\s)\]>"'`]*)?/gi;
const PORT_PHRASE = /\s+(?:on|at|via)\s+port\s+\d{2,5}\b/gi;
const BARE_PORT = /(^|[\s(]):{1,2}\d{2,5}\b/g;

export function cleanAgentText(text: string | null | undefined): string {
  if (!text) return '';
  let out = text;
  for (const [pattern, words] of ID_WORDS) out = out.replace(pattern, words);
  out = out.replace(HASH, (hash) => hash.slice(0, 8) + '…');
  out = out.replace(SANDBOX_PATH, (_m, before: string, root: string, rest: string) => {
    const segments = (root + rest).split('/').filter(Boolean);
    const last = segments[segments.length - 1] ?? '';
    return before + (SANDBOX_ROOTS.has(last) ? '' : last);
  });
  out = out.replace(LOOPBACK, (match) => {
    // Sentence punctuation after an address is not part of its path.
    const tail = /[.,;:!?]+$/.exec(match)?.[0] ?? '';
    return 'the server' + tail;
  });
  out = out.replace(PORT_PHRASE, '');
  out = out.replace(BARE_PORT, '$1');
  out = out
    .replace(/[ \t]{2,}/g, ' ')
    .replace(/[ \t]+([,.;:!?])/g, '$1')
    .replace(/\(\s*\)/g, '')
    .replace(/(?:\r?\n){3,}/g, '\n\n')
    .trim();
  return out;
}
