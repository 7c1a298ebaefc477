import type { LanguageCode } from './languages';

/**
 * Texts compiled into the application for languages other than English, so a
 * switch shows them at once, before the language's chunk arrives.
 */
export const COMPILED_STRINGS: Partial<Record<Exclude<LanguageCode, 'en'>, Record<string, string>>> = {
  ko: {
    'ui.language': '언어',
    'ui.systemDefault': '시스템 기본값',
    'ui.chooseYourDisplayLanguageThisIsSavedOnThisDevice': '표시 언어를 선택하세요. 이 기기에 저장됩니다.',
    'ui.starting': '시작하는 중…',
    'error.generic': '문제가 발생했습니다. 다시 시도하세요.',
  },
  ja: { 'ui.language': '言語', 'ui.systemDefault': 'システムのデフォルト' },
  th: { 'ui.language': 'ภาษา', 'ui.systemDefault': 'ค่าเริ่มต้นของระบบ' },
  vi: { 'ui.language': 'Ngôn ngữ', 'ui.systemDefault': 'Mặc định của hệ thống' },
  id: { 'ui.language': 'Bahasa', 'ui.systemDefault': 'Bawaan sistem' },
  ms: { 'ui.language': 'Bahasa', 'ui.systemDefault': 'Lalai sistem' },
  'zh-CN': { 'ui.language': '语言', 'ui.systemDefault': '系统默认' },
  'zh-TW': { 'ui.language': '語言', 'ui.systemDefault': '系統預設' },
  ar: { 'ui.language': 'اللغة', 'ui.systemDefault': 'الافتراضي للنظام' },
  de: { 'ui.language': 'Sprache', 'ui.systemDefault': 'Systemstandard' },
  es: { 'ui.language': 'Idioma', 'ui.systemDefault': 'Predeterminado del sistema' },
  fil: { 'ui.language': 'Wika', 'ui.systemDefault': 'Default ng system' },
  fr: { 'ui.language': 'Langue', 'ui.systemDefault': 'Par défaut du système' },
  hi: { 'ui.language': 'भाषा', 'ui.systemDefault': 'सिस्टम डिफ़ॉल्ट' },
  pl: { 'ui.language': 'Język', 'ui.systemDefault': 'Domyślny systemu' },
  pt: { 'ui.language': 'Idioma', 'ui.systemDefault': 'Padrão do sistema' },
  ru: { 'ui.language': 'Язык', 'ui.systemDefault': 'Системный по умолчанию' },
  tr: { 'ui.language': 'Dil', 'ui.systemDefault': 'Sistem varsayılanı' },
  uk: { 'ui.language': 'Мова', 'ui.systemDefault': 'Системна за замовчуванням' },
};
