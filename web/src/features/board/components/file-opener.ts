// How the board opens a file in the page's file viewer; the app supplies it.
import { createContext, useContext } from 'react';
import type { Attachment } from '../../../../../protocol/src/api';

export type OpenFile = (file: Attachment, siblings: readonly Attachment[]) => void;

export const FileOpenerContext = createContext<OpenFile | null>(null);

export function useOpenFile(): OpenFile | null {
  return useContext(FileOpenerContext);
}
