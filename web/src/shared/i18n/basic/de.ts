// The keyed texts of language "de" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_DE: Record<string, string> = {
  'ui.language': 'Sprache',
  'ui.systemDefault': 'Systemstandard',
};
