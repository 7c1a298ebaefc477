// The keyed texts of language "pt" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_PT: Record<string, string> = {
  'ui.language': 'Idioma',
  'ui.systemDefault': 'Padrão do sistema',
};
