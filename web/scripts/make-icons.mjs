// Draws the Tidewren mark (a rounded tile with a rising tide under a moon) and
// writes every icon and cover picture of web/public from the same geometry: the
// SVG files get the shapes as paths, the PNG files a supersampled raster of the
// very same polygons, and favicon.ico wraps the 16 and 32 pixel PNGs.
// Run: node web/scripts/make-icons.mjs (the outputs are committed).
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'public');

const TOP = [8, 90, 110];
const BOTTOM = [20, 150, 140];
const WHITE = [255, 255, 255];
const FOAM = [190, 236, 230];

// Shapes in a 0..1 square.
function roundedRect(x0, y0, x1, y1, r, steps = 10) {
  const pts = [];
  const corners = [
    [x1 - r, y0 + r, -Math.PI / 2],
    [x1 - r, y1 - r, 0],
    [x0 + r, y1 - r, Math.PI / 2],
    [x0 + r, y0 + r, Math.PI],
  ];
  for (const [cx, cy, a0] of corners) {
    for (let i = 0; i <= steps; i++) {
      const a = a0 + (i / steps) * (Math.PI / 2);
      pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
    }
  }
  return pts;
}
function circle(cx, cy, r, steps = 48) {
  const pts = [];
  for (let i = 0; i < steps; i++) {
    const a = (i / steps) * Math.PI * 2;
    pts.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return pts;
}
// A band between two sine waves, clipped to x in [x0, x1].
function wave(x0, x1, y, amp, thick, phase, steps = 40) {
  const top = [];
  const bottom = [];
  for (let i = 0; i <= steps; i++) {
    const x = x0 + ((x1 - x0) * i) / steps;
    const s = Math.sin(phase + ((x - x0) / (x1 - x0)) * Math.PI * 2);
    top.push([x, y + amp * s]);
    bottom.push([x, y + amp * s + thick]);
  }
  return [...top, ...bottom.reverse()];
}

function mark(inset = 0) {
  const a = inset;
  const b = 1 - inset;
  const size = b - a;
  const at = (u, v) => [a + u * size, a + v * size];
  const map = (pts) => pts.map(([u, v]) => at(u, v));
  return [
    { pts: map(roundedRect(0, 0, 1, 1, 0.22)), fill: 'tile' },
    { pts: map(circle(0.66, 0.32, 0.12)), fill: WHITE },
    { pts: map(wave(0.14, 0.86, 0.58, 0.05, 0.09, 0)), fill: WHITE },
    { pts: map(wave(0.14, 0.86, 0.76, 0.04, 0.07, Math.PI / 2)), fill: FOAM },
  ];
}

function inside(pts, x, y) {
  let hit = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i];
    const [xj, yj] = pts[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) hit = !hit;
  }
  return hit;
}

const mix = (p, q, t) => p.map((c, i) => c + (q[i] - c) * t);

// Renders shapes (coordinates in units of the picture's height, x offset ox)
// over an optional background colour function.
function raster(width, height, shapes, background, samples) {
  const rgba = Buffer.alloc(width * height * 4);
  const scaled = shapes.map((s) => ({ ...s, pts: s.pts.map(([x, y]) => [x * height + s.ox, y * height]) }));
  const boxes = scaled.map((s) => {
    const xs = s.pts.map((p) => p[0]);
    const ys = s.pts.map((p) => p[1]);
    return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
  });
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      let acc = [0, 0, 0, 0];
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = px + (sx + 0.5) / samples;
          const y = py + (sy + 0.5) / samples;
          let colour = background ? background(x / width, y / height) : null;
          scaled.forEach((s, i) => {
            const [bx0, by0, bx1, by1] = boxes[i];
            if (x < bx0 || x > bx1 || y < by0 || y > by1 || !inside(s.pts, x, y)) return;
            if (s.fill === 'tile') {
              colour = mix(TOP, BOTTOM, (y - by0) / (by1 - by0));
            } else {
              colour = s.fill;
            }
          });
          if (colour) acc = [acc[0] + colour[0], acc[1] + colour[1], acc[2] + colour[2], acc[3] + 255];
        }
      }
      const n = samples * samples;
      const o = (py * width + px) * 4;
      const alpha = acc[3] / n;
      // Colour channels are averaged over covered samples only (straight alpha).
      const covered = acc[3] / 255 || 1;
      rgba[o] = Math.round(acc[0] / covered);
      rgba[o + 1] = Math.round(acc[1] / covered);
      rgba[o + 2] = Math.round(acc[2] / covered);
      rgba[o + 3] = Math.round(alpha);
    }
  }
  return rgba;
}

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
function ico(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, data }, i) => {
    const e = 6 + 16 * i;
    header[e] = size >= 256 ? 0 : size;
    header[e + 1] = size >= 256 ? 0 : size;
    header.writeUInt16LE(1, e + 4); // planes
    header.writeUInt16LE(32, e + 6); // bits per pixel
    header.writeUInt32LE(data.length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([header, ...images.map((i) => i.data)]);
}

const f = (n) => Number(n.toFixed(4));
function svgPath(pts, scale, ox = 0) {
  return 'M' + pts.map(([x, y]) => `${f(x * scale + ox)} ${f(y * scale)}`).join('L') + 'Z';
}
function svgShapes(shapes, scale, ox = 0) {
  return shapes
    .map((s) => {
      const fill = s.fill === 'tile' ? 'url(#tide)' : `rgb(${s.fill.join(',')})`;
      return `<path fill="${fill}" d="${svgPath(s.pts, scale, ox)}"/>`;
    })
    .join('');
}
const gradient = (id, y0, y1) =>
  `<linearGradient id="${id}" x1="0" y1="${y0}" x2="0" y2="${y1}" gradientUnits="userSpaceOnUse">` +
  `<stop offset="0" stop-color="rgb(${TOP.join(',')})"/><stop offset="1" stop-color="rgb(${BOTTOM.join(',')})"/></linearGradient>`;
function markSvg(size, inset = 0, title = 'Tidewren') {
  const shapes = mark(inset);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${size} ${size}" width="${size}" height="${size}" role="img" aria-label="${title}">` +
    `<defs>${gradient('tide', inset * size, (1 - inset) * size)}</defs>${svgShapes(shapes, size)}</svg>\n`
  );
}

const write = (name, data) => writeFileSync(join(out, name), data);

// Small sizes get a bolder, simpler mark: no inset, the same shapes.
write('favicon.svg', markSvg(64));
write('logo-mark.svg', markSvg(256));
write('logo-mark-sm.svg', markSvg(32));
write('apple-touch-icon.svg', markSvg(180, 0.08));

const pngMark = (size, inset = 0, samples = 4) =>
  png(size, size, raster(size, size, mark(inset).map((s) => ({ ...s, ox: 0 })), null, samples));
const p16 = pngMark(16, 0, 8);
const p32 = pngMark(32, 0, 8);
write('favicon-16.png', p16);
write('favicon-32.png', p32);
write('favicon-192.png', pngMark(192));
// The 512 icon is also offered as maskable: keep the mark inside the safe zone.
write('favicon-512.png', pngMark(512, 0.1, 3));
write('apple-touch-icon.png', pngMark(180, 0.08));
write('favicon.ico', ico([{ size: 16, data: p16 }, { size: 32, data: p32 }]));

// Cover picture, 1200 x 630: a deep sea background with the mark on the left.
const W = 1200;
const H = 630;
const coverShapes = mark(0).map((s) => ({
  ...s,
  pts: s.pts.map(([x, y]) => [x * 0.5 + 0.25, y * 0.5 + 0.25]),
  ox: 40,
}));
const sea = (x, y) => mix([7, 32, 48], [10, 70, 80], (x + y) / 2);
write('og-cover.png', png(W, H, raster(W, H, coverShapes, sea, 2)));
const coverSvg =
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" width="${W}" height="${H}" role="img" aria-label="Tidewren — team chat with AI agents">` +
  `<defs><linearGradient id="sea" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="rgb(7,32,48)"/><stop offset="1" stop-color="rgb(10,70,80)"/></linearGradient>` +
  `${gradient('tide', 0.25 * H, 0.75 * H)}</defs>` +
  `<rect width="${W}" height="${H}" fill="url(#sea)"/>` +
  coverShapes
    .map((s) => {
      const fill = s.fill === 'tile' ? 'url(#tide)' : `rgb(${s.fill.join(',')})`;
      return `<path fill="${fill}" d="${svgPath(s.pts, H, s.ox)}"/>`;
    })
    .join('') +
  `<text x="560" y="300" fill="#ffffff" font-family="Inter, sans-serif" font-size="96" font-weight="700">Tidewren</text>` +
  `<text x="560" y="370" fill="#bfe9e4" font-family="Inter, sans-serif" font-size="34">Team chat with AI agents</text></svg>\n`;
write('og-cover.svg', coverSvg);
console.log('icons written to', out);
