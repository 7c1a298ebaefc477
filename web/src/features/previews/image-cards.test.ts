import { describe, expect, it } from 'vitest';
import { IMAGE_CARDS_MAX, parseCardList, parseImageCards } from './image-cards';

const card = (n: number) => ({ url: `https://img.example.com/${n}.png` });
const block = (info: string, body: unknown, fence = '```') =>
  `${fence}${info}\n${typeof body === 'string' ? body : JSON.stringify(body)}\n${fence}\n`;

describe('parseImageCards', () => {
  it('splits text around a card block and drops blank text', () => {
    const body = `before\n${block('image-cards', [card(1)])}after\n`;
    expect(parseImageCards(body)).toEqual([
      { kind: 'text', text: 'before\n' },
      { kind: 'cards', cards: [card(1)] },
      { kind: 'text', text: 'after\n' },
    ]);
    expect(parseImageCards(`\n  \n${block('image-cards', { cards: [card(2)] })}\n`)).toEqual([
      { kind: 'cards', cards: [card(2)] },
    ]);
  });

  it.each([
    ['capitals in the info string', block('  IMAGE-Cards  ', [card(1)]), 'cards'],
    ['a further word', block('image-cards wide', [card(1)]), 'text'],
    ['a tilde fence', block('image-cards', [card(1)], '~~~'), 'text'],
    ['invalid JSON', block('image-cards', '[{"url": '), 'text'],
    ['no valid card', block('image-cards', [{ url: 'http://img.example.com/a.png' }]), 'text'],
    ['an object without cards', block('image-cards', { url: 'https://img.example.com/a.png' }), 'text'],
  ])('%s', (_name, body, kind) => {
    const blocks = parseImageCards(body);
    expect(blocks.map((b) => b.kind)).toEqual([kind]);
    if (kind === 'text') expect(blocks[0]).toEqual({ kind: 'text', text: body });
  });

  it('keeps an unclosed card block and everything after it as text', () => {
    const body = 'hi\n```image-cards\n[{"url":"https://img.example.com/1.png"}]\nmore\n';
    expect(parseImageCards(body)).toEqual([{ kind: 'text', text: body }]);
  });

  it('does not look for card blocks inside another fence', () => {
    const body = '````md\n' + block('image-cards', [card(1)]) + '````\n';
    expect(parseImageCards(body)).toEqual([{ kind: 'text', text: body }]);
  });

  it('a backtick fence whose info string has a backtick is no fence', () => {
    const body = '```a`b\n' + block('image-cards', [card(3)]);
    expect(parseImageCards(body)).toEqual([
      { kind: 'text', text: '```a`b\n' },
      { kind: 'cards', cards: [card(3)] },
    ]);
  });

  it('closes with a longer fence of the same character, indented up to three spaces', () => {
    const body = '```image-cards\n' + JSON.stringify([card(1)]) + '\n   `````  \ntail';
    expect(parseImageCards(body)).toEqual([
      { kind: 'cards', cards: [card(1)] },
      { kind: 'text', text: 'tail' },
    ]);
  });
});

describe('parseCardList', () => {
  it('takes at most eight cards and drops repeated addresses', () => {
    const nine = Array.from({ length: 9 }, (_, i) => card(i));
    expect(parseCardList(JSON.stringify(nine))).toHaveLength(IMAGE_CARDS_MAX);
    expect(parseCardList(JSON.stringify([card(1), card(1), card(2)]))).toEqual([card(1), card(2)]);
  });

  it.each([
    ['a port other than 443', 'https://img.example.com:8443/a.png'],
    ['user information', 'https://u@img.example.com/a.png'],
    ['an IP address host', 'https://10.0.0.1/a.png'],
    ['a blocked last label', 'https://img.corp/a.png'],
    ['a single label host', 'https://localhost/a.png'],
  ])('drops an address with %s', (_name, url) => {
    expect(parseCardList(JSON.stringify([{ url }, card(1)]))).toEqual([card(1)]);
  });

  it('trims and cuts texts by code points, drops empty ones and unsafe links', () => {
    const cards = parseCardList(
      JSON.stringify([
        {
          url: ' https://img.example.com/a.png\n',
          title: '\t' + '😀'.repeat(90) + ' ',
          source: '   ',
          alt: 'x'.repeat(130),
          link: 'javascript:alert(1)',
        },
        { url: 'https://img.example.com/b.png', link: 'https://example.com/page' },
        ['https://img.example.com/c.png'],
      ]),
    );
    expect(cards).toEqual([
      { url: 'https://img.example.com/a.png', title: '😀'.repeat(80), alt: 'x'.repeat(120) },
      { url: 'https://img.example.com/b.png', link: 'https://example.com/page' },
    ]);
  });
});
