// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const css = readFileSync(new URL('./app.css', import.meta.url), 'utf8');

function block(selector: string): Record<string, string> {
  const start = css.indexOf(selector + ' {');
  expect(start, selector).toBeGreaterThanOrEqual(0);
  const body = css.slice(start + selector.length + 2, css.indexOf('\n}', start));
  const out: Record<string, string> = {};
  for (const [, name, value] of body.matchAll(/(--[a-z0-9-]+|color-scheme):\s*([^;]+);/g)) out[name!] = value!.trim();
  return out;
}

const light = block(':root');
const dark = { ...light, ...block(":root[data-theme='dark']") };

describe('the colour tokens', () => {
  it.each([
    ['--color-paper', '#fff', '#11121a'],
    ['--color-bg', '#f6f6f5', '#0b0c12'],
    ['--color-bg-2', '#efefed', '#161722'],
    ['--color-ink', '#1f1f1f', '#ededed'],
    ['--color-ink-hover', '#1e1d1a', '#d6d6d6'],
    ['--color-muted', '#6b6b6b', '#9a9cb4'],
    ['--color-muted-2', '#9b9b99', '#6b6d86'],
    ['--color-hair', '#e7e6e3', '#23243a'],
    ['--color-hair-2', '#d8d7d3', '#2f3048'],
    ['--color-border', 'var(--color-hair)', 'var(--color-hair)'],
    ['--color-hi', '#efefed', '#1c1d2a'],
    ['--color-hi-2', '#e8e7e4', '#242536'],
    ['--color-warn', '#cb912f', '#dda348'],
    // Darker than the first palette's #448361 and #d44c47 in the light theme: text in those reached only
    // about 4.4:1 and 4.1:1 on paper, under the 4.5:1 that small text needs.
    ['--color-ok', '#3b7656', '#60a67a'],
    ['--color-err', '#be3c37', '#e26863'],
    ['--color-accent-blue', '#1f1f1f', '#ededed'],
    ['--color-rail', '#efefed', '#0b0c12'],
    ['--color-sidebar', '#fbfbfa', '#0e0f17'],
    ['--brand-indigo', '#6366f1', '#6366f1'],
    ['--brand-violet', '#8b5cf6', '#8b5cf6'],
    ['--brand-pink', '#ec4899', '#ec4899'],
    ['--brand-cyan', '#22d3ee', '#22d3ee'],
    ['--brand-text', '#6d28d9', '#c4b5fd'],
    ['color-scheme', 'light', 'dark'],
  ])('%s is %s, and %s in the dark', (token, lightValue, darkValue) => {
    expect(light[token]).toBe(lightValue);
    expect(dark[token]).toBe(darkValue);
  });

  it.each([
    ['--radius', '9px'],
    ['--radius-xs', '8px'],
    ['--radius-sm', '11px'],
    ['--radius-md', '13px'],
    ['--radius-lg', '18px'],
    ['--radius-xl', '22px'],
    ['--radius-pill', '999px'],
  ])('%s is %s', (token, value) => {
    expect(light[token]).toBe(value);
  });

  it('lists the font families in their order', () => {
    expect(light['--font-sans']).toMatch(/^'Geist', 'Inter Variable', 'Inter', /);
    expect(light['--font-serif']).toBe("'Lora Variable', 'Lora', 'Iowan Old Style', 'Apple Garamond', Georgia, serif");
    expect(light['--font-mono']).toMatch(/^'Geist Mono', 'JetBrains Mono Variable', 'JetBrains Mono', /);
  });
});
