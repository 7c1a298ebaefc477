// The keyed texts of language "th" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_TH: Record<string, string> = {
  'ui.language': 'ภาษา',
  'ui.systemDefault': 'ค่าเริ่มต้นของระบบ',
};
