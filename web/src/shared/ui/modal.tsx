import { Dialog } from '@base-ui/react/dialog';
import type { ComponentProps, CSSProperties, ReactNode } from 'react';
import { useFocusReturn } from './focus-return';
import { useScrollbarsBeneathCovered } from './scrollbars-beneath';

type PopupProps = ComponentProps<typeof Dialog.Popup>;

export interface ModalProps {
  onClose: () => void;
  label?: string;
  className?: string;
  style?: CSSProperties;
  backdropClassName?: string;
  render?: PopupProps['render'];
  finalFocus?: PopupProps['finalFocus'];
  /** Finds the element that opened the dialog when that element was drawn anew while the dialog was open. */
  returnFocus?: () => HTMLElement | null;
  children?: ReactNode;
}

/**
 * A dialog open for as long as it is mounted; every request to close it goes to `onClose`. When it goes, the
 * focus goes back to what opened it.
 */
export function Modal({ onClose, label, className, style, backdropClassName, render, finalFocus, returnFocus, children }: ModalProps) {
  useScrollbarsBeneathCovered();
  useFocusReturn(returnFocus);
  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Backdrop className={backdropClassName ?? 'tw-modal-backdrop'} />
        <Dialog.Popup
          className={className ? `tw-modal-pop ${className}` : 'tw-modal-pop'}
          aria-label={label}
          style={style}
          render={render}
          finalFocus={finalFocus}
        >
          {children}
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
