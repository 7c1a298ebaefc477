// The keyed texts of language "id" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_ID: Record<string, string> = {
  'ui.language': 'Bahasa',
  'ui.systemDefault': 'Bawaan sistem',
};
