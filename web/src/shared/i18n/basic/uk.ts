// The keyed texts of language "uk" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_UK: Record<string, string> = {
  'ui.language': 'Мова',
  'ui.systemDefault': 'Системна за замовчуванням',
};
