// The chunk of language "pl": texts loaded when this language is in use.
// Each table is filled in as the translations are written; until then every
// key shows its compiled-in or English text.
import type { LocaleChunk } from '../locale-chunk';

export const strings: LocaleChunk['strings'] = {};
export const billing: LocaleChunk['billing'] = {};
export const workspace: LocaleChunk['workspace'] = {};
export const tx: LocaleChunk['tx'] = {};

const chunk: LocaleChunk = { strings, billing, workspace, tx };
export default chunk;
