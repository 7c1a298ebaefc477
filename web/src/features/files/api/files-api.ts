import { queryOptions, useQuery } from '@tanstack/react-query';
import type { FileEntry, FileList } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';

export const fetchFiles = () => api.get<FileList>('/files');

/** The file list's query; its key is written here only. */
export const filesQueryOptions = () => queryOptions({ queryKey: ['files'] as const, queryFn: fetchFiles, refetchOnWindowFocus: true });

export function useFiles() {
  return useQuery(filesQueryOptions());
}

/** Removes the attachment from its message or comment and the stored object. */
export function deleteFile(entry: FileEntry): Promise<unknown> {
  const id = entry.source === 'message' ? entry.messageId : entry.commentId;
  return api.post('/files/delete', { key: entry.key, source: entry.source, id });
}

/** One file is deleted at a time per row: source, message or comment id, and storage key. */
export function fileRowKey(entry: FileEntry): string {
  return `${entry.source}|${entry.messageId ?? entry.commentId ?? ''}|${entry.key}`;
}

/** The trimmed, lower-cased filter occurs in the name, type, author's name or conversation name. */
export function filterFiles(files: readonly FileEntry[], filter: string): FileEntry[] {
  const needle = filter.trim().toLowerCase();
  if (needle === '') return [...files];
  return files.filter((f) =>
    [f.name, f.contentType, f.author?.name, f.conversationName].some((v) => typeof v === 'string' && v.toLowerCase().includes(needle)),
  );
}
