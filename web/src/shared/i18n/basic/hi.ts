// The keyed texts of language "hi" compiled into the application, so a switch
// shows the sign-in, navigation and language words at once, before the chunk arrives.
export const BASIC_HI: Record<string, string> = {
  'ui.language': 'भाषा',
  'ui.systemDefault': 'सिस्टम डिफ़ॉल्ट',
};
