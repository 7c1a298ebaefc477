// Public entry of the settings feature: what other features may use of it.
export { AvatarEditor } from './profile-sections';
