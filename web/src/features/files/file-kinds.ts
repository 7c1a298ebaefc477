// What a file is, from its content type and name: the badge of an attachment,
// how the viewer previews it, and its size as people read it.
import { numberFormat } from '../../shared/format/intl-format';
import type { LanguageCode } from '../../shared/i18n/languages';

export type AttachmentKind = 'image' | 'pdf' | 'video' | 'audio' | 'sheet' | 'doc' | 'archive' | 'code' | 'text' | 'generic';
export type ViewerKind = 'image' | 'video' | 'audio' | 'pdf' | 'markdown' | 'html' | 'text' | 'binary';

export const ATTACHMENT_BADGES: Record<AttachmentKind, string> = {
  image: 'IMAGE',
  pdf: 'PDF',
  video: 'VIDEO',
  audio: 'AUDIO',
  sheet: 'SHEET',
  doc: 'DOC',
  archive: 'ARCHIVE',
  code: 'CODE',
  text: 'TXT',
  generic: 'FILE',
};

function extension(name: string | null | undefined): string {
  const text = name ?? '';
  const dot = text.lastIndexOf('.');
  return dot < 0 ? '' : text.slice(dot + 1).toLowerCase();
}

const has = (list: readonly string[], value: string) => list.includes(value);

const SHEET_EXT = ['csv', 'xlsx', 'xls', 'ods'];
const DOC_EXT = ['doc', 'docx', 'odt', 'rtf'];
const ARCHIVE_TYPES = ['application/zip', 'application/x-tar', 'application/gzip', 'application/x-7z-compressed'];
const ARCHIVE_EXT = ['zip', 'tar', 'gz', '7z', 'rar'];
const CODE_TYPES = ['application/json', 'application/xml', 'text/xml', 'application/javascript', 'application/x-yaml'];
const CODE_EXT = ['js', 'ts', 'tsx', 'jsx', 'json', 'yaml', 'yml', 'py', 'go', 'rs', 'sh', 'rb', 'java', 'c', 'cpp', 'h', 'hpp', 'toml'];
const TEXT_EXT = ['md', 'txt', 'log'];

export function attachmentKind(contentType: string | null | undefined, name?: string | null): AttachmentKind {
  const type = (contentType ?? '').toLowerCase();
  const ext = extension(name);
  if (type.startsWith('image/')) return 'image';
  if (type === 'application/pdf' || ext === 'pdf') return 'pdf';
  if (type.startsWith('video/')) return 'video';
  if (type.startsWith('audio/')) return 'audio';
  if (type.includes('spreadsheet') || type === 'text/csv' || type === 'application/vnd.ms-excel' || has(SHEET_EXT, ext)) return 'sheet';
  if (type.includes('msword') || type.includes('officedocument.wordprocessing') || has(DOC_EXT, ext)) return 'doc';
  if (has(ARCHIVE_TYPES, type) || has(ARCHIVE_EXT, ext)) return 'archive';
  if (has(CODE_TYPES, type) || has(CODE_EXT, ext)) return 'code';
  if (type.startsWith('text/') || has(TEXT_EXT, ext)) return 'text';
  return 'generic';
}

const TEXT_TYPES = ['application/json', 'application/xml', 'application/javascript', 'application/x-yaml'];
const VIEWER_TEXT_EXT = [
  'txt', 'log', 'json', 'xml', 'yaml', 'yml', 'js', 'jsx', 'ts', 'tsx', 'py', 'go', 'rs', 'sh', 'rb', 'java',
  'c', 'cpp', 'h', 'hpp', 'toml', 'ini', 'conf', 'csv',
];

export function viewerKind(contentType: string | null | undefined, name?: string | null): ViewerKind {
  const type = (contentType ?? '').toLowerCase();
  const ext = extension(name);
  if (type.startsWith('image/')) return 'image';
  if (type.startsWith('video/')) return 'video';
  if (type.startsWith('audio/')) return 'audio';
  if (type === 'application/pdf' || ext === 'pdf') return 'pdf';
  if (type === 'text/markdown' || type === 'text/x-markdown' || has(['md', 'mdx', 'markdown'], ext)) return 'markdown';
  if (type === 'text/html' || ext === 'html' || ext === 'htm') return 'html';
  if (type.startsWith('text/') || has(TEXT_TYPES, type) || has(VIEWER_TEXT_EXT, ext)) return 'text';
  return 'binary';
}

const KIB = 1024;
const MIB = 1024 * 1024;
const GIB = 1024 * 1024 * 1024;

/** A size for attachment rows: B, whole KB, then MB with one decimal below 10. */
export function formatFileSize(bytes: number | null | undefined, lang: LanguageCode = 'en'): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes < KIB) return `${sizeNumber(lang, bytes, 0)} B`;
  if (bytes < MIB) return `${sizeNumber(lang, Math.round(bytes / KIB), 0)} KB`;
  const mb = bytes / MIB;
  return mb < 10 ? `${sizeNumber(lang, mb, 1)} MB` : `${sizeNumber(lang, Math.round(mb), 0)} MB`;
}

/** A size's number in the language's digits and decimal mark, with a fixed count of decimals. */
function sizeNumber(lang: LanguageCode, n: number, decimals: number): string {
  return numberFormat(lang, { minimumFractionDigits: decimals, maximumFractionDigits: decimals, useGrouping: false }).format(n);
}

/** A size for the files page: B, KB and MB with one decimal, GB with two. */
export function formatFileSizeLong(bytes: number | null | undefined, lang: LanguageCode = 'en'): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes < KIB) return `${sizeNumber(lang, bytes, 0)} B`;
  if (bytes < MIB) return `${sizeNumber(lang, bytes / KIB, 1)} KB`;
  if (bytes < GIB) return `${sizeNumber(lang, bytes / MIB, 1)} MB`;
  return `${sizeNumber(lang, bytes / GIB, 2)} GB`;
}
