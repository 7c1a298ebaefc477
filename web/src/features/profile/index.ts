// Public entry of the profile feature (the viewer's own profile photo and user record): what other
// features may use of it.
export { AvatarEditor } from './avatar-editor';
export { codeOf, profileErrorText } from './profile-errors';
export { applyUserAnswer } from './user-answer';
