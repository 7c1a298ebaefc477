// The keyed texts of language "zh-CN" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_ZH_CN: Record<string, string> = {
  'ui.language': '语言',
  'ui.systemDefault': '系统默认',
};
