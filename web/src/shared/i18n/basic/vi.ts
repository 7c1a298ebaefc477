// The keyed texts of language "vi" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_VI: Record<string, string> = {
  'ui.language': 'Ngôn ngữ',
  'ui.systemDefault': 'Mặc định của hệ thống',
};
