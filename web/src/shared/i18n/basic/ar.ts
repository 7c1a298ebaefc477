// The keyed texts of language "ar" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_AR: Record<string, string> = {
  'ui.language': 'اللغة',
  'ui.systemDefault': 'الافتراضي للنظام',
};
