// The keyed texts of language "ms" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_MS: Record<string, string> = {
  'ui.language': 'Bahasa',
  'ui.systemDefault': 'Lalai sistem',
};
