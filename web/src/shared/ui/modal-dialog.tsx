import { Dialog } from '@base-ui/react/dialog';
import type { ComponentProps, CSSProperties, ReactNode } from 'react';

type PopupProps = ComponentProps<typeof Dialog.Popup>;

export interface ModalDialogProps {
  onClose: () => void;
  label?: string;
  className?: string;
  style?: CSSProperties;
  backdropClassName?: string;
  render?: PopupProps['render'];
  finalFocus?: PopupProps['finalFocus'];
  children?: ReactNode;
}

/** The dialog itself, open for as long as it is mounted, with its backdrop; it keeps the focus inside while open. */
export function ModalDialog({ onClose, label, className, style, backdropClassName, render, finalFocus, children }: ModalDialogProps) {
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
