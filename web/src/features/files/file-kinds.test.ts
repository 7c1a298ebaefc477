import { describe, expect, it } from 'vitest';
import { attachmentKind, formatFileSize, formatFileSizeLong, viewerKind } from './file-kinds';

describe('attachmentKind', () => {
  it.each([
    ['IMAGE/PNG', 'a.pdf', 'image'],
    ['application/octet-stream', 'Report.PDF', 'pdf'],
    ['video/mp4', 'a', 'video'],
    ['audio/ogg', 'a', 'audio'],
    ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'a', 'sheet'],
    ['text/csv', 'a', 'sheet'],
    ['', 'data.ods', 'sheet'],
    ['application/msword', 'a', 'doc'],
    ['', 'letter.rtf', 'doc'],
    ['application/gzip', 'a', 'archive'],
    ['', 'bundle.rar', 'archive'],
    ['application/json', 'a', 'code'],
    ['text/xml', 'a', 'code'],
    ['text/plain', 'main.rs', 'code'],
    ['text/plain', 'notes', 'text'],
    ['', 'README.md', 'text'],
    ['application/octet-stream', 'blob', 'generic'],
    [null, null, 'generic'],
  ])('%s %s → %s', (type, name, kind) => {
    expect(attachmentKind(type, name)).toBe(kind);
  });
});

describe('viewerKind', () => {
  it.each([
    ['image/svg+xml', 'a.html', 'image'],
    ['video/webm', '', 'video'],
    ['audio/mpeg', '', 'audio'],
    ['', 'scan.pdf', 'pdf'],
    ['text/markdown', 'a', 'markdown'],
    ['text/plain', 'notes.mdx', 'markdown'],
    ['text/html', 'a', 'html'],
    ['application/octet-stream', 'page.HTM', 'html'],
    ['text/plain', 'a', 'text'],
    ['application/x-yaml', 'a', 'text'],
    ['', 'app.conf', 'text'],
    ['application/zip', 'a.zip', 'binary'],
  ])('%s %s → %s', (type, name, kind) => {
    expect(viewerKind(type, name)).toBe(kind);
  });
});

describe('file sizes', () => {
  it.each([
    [undefined, '', ''],
    [-1, '', ''],
    [0, '0 B', '0 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1 KB', '1.0 KB'],
    [1536, '2 KB', '1.5 KB'],
    [9.5 * 1024 * 1024, '9.5 MB', '9.5 MB'],
    [10 * 1024 * 1024, '10 MB', '10.0 MB'],
    [1024 ** 3, '1024 MB', '1.00 GB'],
  ])('%s bytes → "%s" and "%s"', (bytes, short, long) => {
    expect(formatFileSize(bytes)).toBe(short);
    expect(formatFileSizeLong(bytes)).toBe(long);
  });

  it.each([
    ['de', 1536, '2 KB', '1,5 KB'],
    ['fr', 9.5 * 1024 * 1024, '9,5 MB', '9,5 MB'],
    ['ru', 1024 ** 3, '1024 MB', '1,00 GB'],
    ['ja', 1536, '2 KB', '1.5 KB'],
  ] as const)('in %s, %s bytes read "%s" and "%s" with that language\'s decimal mark', (lang, bytes, short, long) => {
    expect(formatFileSize(bytes, lang)).toBe(short);
    expect(formatFileSizeLong(bytes, lang)).toBe(long);
  });
});
