// The keyed texts of language "fil" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_FIL: Record<string, string> = {
  'ui.language': 'Wika',
  'ui.systemDefault': 'Default ng system',
};
