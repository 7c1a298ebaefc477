import { codeOnUse } from './code-on-use';
import { useFocusReturn } from './focus-return';
import type { ModalDialogProps } from './modal-dialog';
import { useScrollbarsBeneathCovered } from './scrollbars-beneath';

export interface ModalProps extends ModalDialogProps {
  /** Finds the element that opened the dialog when that element was drawn anew while the dialog was open. */
  returnFocus?: () => HTMLElement | null;
}

/**
 * The dialog's code (its focus trap, dismissal and portal), which no first screen draws: loaded when a dialog
 * first opens, or with the screens' code once the first screen is painted.
 */
export const modalDialogCode = codeOnUse(() => import('./modal-dialog').then((m) => m.ModalDialog));

/**
 * A dialog open for as long as it is mounted; every request to close it goes to `onClose`. When it goes, the
 * focus goes back to what opened it.
 */
export function Modal({ returnFocus, ...dialog }: ModalProps) {
  useScrollbarsBeneathCovered();
  useFocusReturn(returnFocus);
  const ModalDialog = modalDialogCode.useCode();
  return ModalDialog ? <ModalDialog {...dialog} /> : null;
}
