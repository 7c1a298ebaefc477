// Public entry of the previews feature: what other features may use of it.
export { ImageCards } from './image-card-grid';
export { parseImageCards } from './image-cards';
export { LinkPreviews } from './link-previews';
export { TranslationNotice, useMessageTranslation } from './translation-notice';
export { canTranslate } from './translation';
