/** The page's languages, in menu order (the shell's label tables use the same order). */
export const LANGUAGES = [
  { code: 'en', label: 'English' },
  { code: 'ko', label: '한국어' },
  { code: 'ja', label: '日本語' },
  { code: 'th', label: 'ไทย' },
  { code: 'vi', label: 'Tiếng Việt' },
  { code: 'id', label: 'Bahasa Indonesia' },
  { code: 'ms', label: 'Bahasa Melayu' },
  { code: 'zh-CN', label: '简体中文' },
  { code: 'zh-TW', label: '繁體中文' },
  { code: 'ar', label: 'العربية' },
  { code: 'de', label: 'Deutsch' },
  { code: 'es', label: 'Español' },
  { code: 'fil', label: 'Filipino' },
  { code: 'fr', label: 'Français' },
  { code: 'hi', label: 'हिन्दी' },
  { code: 'pl', label: 'Polski' },
  { code: 'pt', label: 'Português' },
  { code: 'ru', label: 'Русский' },
  { code: 'tr', label: 'Türkçe' },
  { code: 'uk', label: 'Українська' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];
export type LanguagePreference = LanguageCode | 'system';

export const LANGUAGE_CODES: readonly LanguageCode[] = LANGUAGES.map((l) => l.code);

/** Every language that has a chunk of its own: all but English. */
export const LOCALE_CODES: readonly Exclude<LanguageCode, 'en'>[] = LANGUAGE_CODES.filter(
  (c): c is Exclude<LanguageCode, 'en'> => c !== 'en',
);

export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === 'string' && (LANGUAGE_CODES as readonly string[]).includes(value);
}

export function languageLabel(code: LanguageCode): string {
  return LANGUAGES.find((l) => l.code === code)?.label ?? code;
}

/** A language tag ("pt_BR", "zh-Hant-TW", "tl") to one of the page's codes, or undefined. */
export function normalizeLanguageTag(tag: unknown): LanguageCode | undefined {
  const text = String(tag ?? '')
    .trim()
    .toLowerCase()
    .replaceAll('_', '-');
  if (!text) return undefined;
  const [base, ...rest] = text.split('-');
  if (base === 'zh') return rest.some((p) => p === 'tw' || p === 'hk' || p === 'mo' || p === 'hant') ? 'zh-TW' : 'zh-CN';
  if (base === 'tl') return 'fil';
  if (base === 'in') return 'id';
  // zh-CN and zh-TW are the only codes with a "-"; every other code is a bare base.
  return LANGUAGE_CODES.find((c) => c === base);
}

/** `normalizeLanguageTag`, falling back to English. */
export function languageCodeFor(tag: unknown): LanguageCode {
  return normalizeLanguageTag(tag) ?? 'en';
}
