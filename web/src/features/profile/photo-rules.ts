// Whether a chosen file may become the profile photo: its type by its bytes, and its size.
import { AVATAR_MAX_BYTES } from '../../../../protocol/src/account';

export { AVATAR_MAX_BYTES };

export type ImageType = 'png' | 'jpeg' | 'gif' | 'webp';

const startsWith = (bytes: Uint8Array, prefix: readonly number[], at = 0) => prefix.every((b, i) => bytes[at + i] === b);
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

/** The picture type the first bytes announce, whatever the file is called; null for anything else. */
export function detectImageType(head: Uint8Array): ImageType | null {
  if (startsWith(head, [137, 80, 78, 71, 13, 10, 26, 10])) return 'png';
  if (startsWith(head, [255, 216, 255])) return 'jpeg';
  if (startsWith(head, ascii('GIF87a')) || startsWith(head, ascii('GIF89a'))) return 'gif';
  if (startsWith(head, ascii('RIFF')) && startsWith(head, ascii('WEBP'), 8)) return 'webp';
  return null;
}

/** Reads a file's first 12 bytes. */
async function headOf(file: Blob): Promise<Uint8Array> {
  const slice = file.slice(0, 12);
  const buffer = typeof slice.arrayBuffer === 'function' ? await slice.arrayBuffer() : await new Response(slice).arrayBuffer();
  return new Uint8Array(buffer);
}

/** Whether a chosen file may be sent as a profile photo: not empty, at most 2 MiB, and a picture by its bytes. */
export async function photoAcceptable(file: Blob): Promise<boolean> {
  if (file.size <= 0 || file.size > AVATAR_MAX_BYTES) return false;
  return detectImageType(await headOf(file)) !== null;
}
