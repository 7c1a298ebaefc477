// The keyed texts of language "tr" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_TR: Record<string, string> = {
  'ui.language': 'Dil',
  'ui.systemDefault': 'Sistem varsayılanı',
};
