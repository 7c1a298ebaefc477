import { File, FileArchive, FileAudio, FileCode, FileImage, FileSpreadsheet, FileText, FileVideo, type LucideIcon } from 'lucide-react';
import type { AttachmentKind } from './file-kinds';

const ICONS: Record<AttachmentKind, LucideIcon> = {
  image: FileImage,
  pdf: FileText,
  video: FileVideo,
  audio: FileAudio,
  sheet: FileSpreadsheet,
  doc: FileText,
  archive: FileArchive,
  code: FileCode,
  text: FileText,
  generic: File,
};

/** The icon of a file kind, tinted by its kind's class. */
export function KindIcon({ kind, size = 18, title }: { kind: AttachmentKind; size?: number; title?: string }) {
  const Icon = ICONS[kind];
  return (
    <span className={`tw-kind-icon kind-${kind}`} title={title}>
      <Icon size={size} aria-hidden="true" />
    </span>
  );
}
