import { createPortal } from 'react-dom';
import { create } from 'zustand';

export const TOAST_MS = 2500;

export interface Toast {
  id: number;
  text: string;
}

export const toastStore = create<{ toast: Toast | null }>()(() => ({ toast: null }));

let counter = 0;
let timer: ReturnType<typeof setTimeout> | null = null;

/** Shows one toast; a newer one replaces it at once and gets the full time. */
export function showToast(text: string): void {
  if (timer !== null) clearTimeout(timer);
  counter += 1;
  toastStore.setState({ toast: { id: counter, text } });
  timer = setTimeout(() => {
    timer = null;
    toastStore.setState({ toast: null });
  }, TOAST_MS);
}

/** The toast host, rendered once beside the router. */
export function Toasts() {
  const toast = toastStore((s) => s.toast);
  return createPortal(
    <div className="tw-toast-host" role="status" aria-live="polite">
      {toast ? (
        <div key={toast.id} className="tw-toast">
          {toast.text}
        </div>
      ) : null}
    </div>,
    document.body,
  );
}
