// The keyed texts of language "fr" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_FR: Record<string, string> = {
  'ui.language': 'Langue',
  'ui.systemDefault': 'Par défaut du système',
};
