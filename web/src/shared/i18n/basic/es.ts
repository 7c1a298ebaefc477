// The keyed texts of language "es" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_ES: Record<string, string> = {
  'ui.language': 'Idioma',
  'ui.systemDefault': 'Predeterminado del sistema',
};
