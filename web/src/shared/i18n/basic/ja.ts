// The keyed texts of language "ja" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_JA: Record<string, string> = {
  'ui.language': '言語',
  'ui.systemDefault': 'システムのデフォルト',
};
