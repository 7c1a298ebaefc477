// The keyed texts of language "zh-TW" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_ZH_TW: Record<string, string> = {
  'ui.language': '語言',
  'ui.systemDefault': '系統預設',
};
