// Prints, as one JSON object, the texts the page can show in each of its languages: the language's own
// name in the picker, its compiled-in texts and its chunk's; and, under "console", the operator console's
// texts (written in Korean into its screens). Run from the repository root:
//
//   node --import tsx desktop/tests/page/language_texts.ts
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { EN_STRINGS } from '../../../web/src/shared/i18n/en';
import { LANGUAGES } from '../../../web/src/shared/i18n/languages';

const i18n = 'web/src/shared/i18n';

/** Every string under a module's exports, joined. */
function stringsOf(value: unknown): string[] {
  if (typeof value === 'string') return [value];
  if (value && typeof value === 'object') return Object.values(value).flatMap(stringsOf);
  return [];
}

async function moduleStrings(path: string): Promise<string[]> {
  try {
    return stringsOf(await import(join(process.cwd(), path)));
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ERR_MODULE_NOT_FOUND') return [];
    throw error;
  }
}

/** The non-test sources under a folder, whole. */
function sourcesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourcesUnder(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [readFileSync(path, 'utf8')] : [];
  });
}

const texts: Record<string, string> = {};
for (const { code, label } of LANGUAGES) {
  const own =
    code === 'en'
      ? stringsOf(EN_STRINGS)
      : [
          ...(await moduleStrings(`${i18n}/basic/${code}.ts`)),
          ...(await moduleStrings(`${i18n}/locales/${code}.ts`)),
        ];
  texts[code] = [label, ...own].join('\n');
}
// The console's words are written into its screens; every character beyond ASCII in them is one of its
// texts' (the code around them is ASCII).
texts.console = [...new Set(sourcesUnder('web/src/features/admin').join('').replace(/[\x00-\x7f]/g, ''))].join('');
process.stdout.write(JSON.stringify(texts));
