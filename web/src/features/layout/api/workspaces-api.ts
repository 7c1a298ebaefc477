// The calls of the workspace rail: a new workspace, and the switch to another. Both make the named
// workspace the current one; the caller then reads the user record again (refreshRecordFirst).
import { api } from '../../../shared/api/api-client';

export function createWorkspace(name: string): Promise<unknown> {
  return api.post('/workspaces', { name });
}

export function switchWorkspace(workspaceId: string): Promise<unknown> {
  return api.post(`/workspaces/${encodeURIComponent(workspaceId)}/switch`);
}
