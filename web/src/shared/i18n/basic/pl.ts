// The keyed texts of language "pl" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_PL: Record<string, string> = {
  'ui.language': 'Język',
  'ui.systemDefault': 'Domyślny systemu',
};
