// Run in the page by webkit_page.py after `const texts = {...}` (language to text): draws every character
// of each text alone in the page's own font (the body's family, with the system's fallback fonts behind
// it) and compares what is drawn with what the engine draws for a code point no font has (U+0378, which
// Unicode leaves unassigned): the engine's box for a missing glyph. Returns the characters that drew as
// that box, by language, and how many characters were looked at.
const family = getComputedStyle(document.body).fontFamily;
const font = `32px ${family}`;
const canvas = document.createElement('canvas');
canvas.width = 72;
canvas.height = 72;
const g = canvas.getContext('2d', { willReadFrequently: true });
const draw = (text) => {
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.font = font;
  g.fillStyle = '#000';
  g.textBaseline = 'middle';
  g.fillText(text, 12, 36);
  return g.getImageData(0, 0, canvas.width, canvas.height).data;
};
const same = (a, b) => {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};
// The page's own fonts are loaded as the texts need them; wait for every face any text calls for.
for (const text of Object.values(texts)) await document.fonts.load(font, text);
const box = draw('\u0378');
if (!box.some((v, i) => i % 4 === 3 && v > 0)) throw new Error('the missing-glyph box drew nothing');
// Spaces and format characters (joiners, direction marks) draw nothing of their own.
const invisible = /[\p{White_Space}\p{Cf}\p{Cc}]/u;
const missing = {};
let checked = 0;
for (const [language, text] of Object.entries(texts)) {
  const absent = [];
  for (const ch of new Set(text)) {
    if (invisible.test(ch)) continue;
    checked++;
    if (same(draw(ch), box)) absent.push(ch);
  }
  if (absent.length) missing[language] = absent.join('');
}
return { family, checked, missing };
