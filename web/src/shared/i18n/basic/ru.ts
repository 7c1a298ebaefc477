// The keyed texts of language "ru" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_RU: Record<string, string> = {
  'ui.language': 'Язык',
  'ui.systemDefault': 'Системный по умолчанию',
};
