import { describe, expect, it } from 'vitest';
import { extractPreviewLinks } from './preview-links';

const own = ['https://app.tidewren.test', 'http://127.0.0.1:8787'];

describe('extractPreviewLinks', () => {
  it.each([
    ['bare and written links in order', 'see https://a.example.com/x and [b](https://b.example.org/y)', ['https://a.example.com/x', 'https://b.example.org/y']],
    ['at most three', 'https://a.example.com https://b.example.com https://c.example.com https://d.example.com', ['https://a.example.com', 'https://b.example.com', 'https://c.example.com']],
    ["the page's own origin and the API's", 'https://app.tidewren.test/c/1 http://127.0.0.1:8787/x https://ok.example.com', ['https://ok.example.com']],
    ['one address with two fragments', 'https://a.example.com/p#one https://a.example.com/p#two', ['https://a.example.com/p#one']],
    ['addresses that are not previewable', 'http://a.example.com:8080/ https://intranet.corp/ [x](javascript:alert(1)) https://b.example.com', ['https://b.example.com']],
    ['links inside code', '`https://a.example.com` and\n```\nhttps://b.example.com\n```', []],
  ])('%s', (_name, body, expected) => {
    expect(extractPreviewLinks(body, own)).toEqual(expected);
  });
});
