// @vitest-environment node
// The lint keeps a feature's server calls in its api/ folder: the api client and fetch are refused in the
// feature's other files, and allowed in api/ (and ApiError everywhere).
import path from 'node:path';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const webRoot = path.resolve(import.meta.dirname, '..');
const eslint = new ESLint({ cwd: webRoot });

const CALLS = [
  "import { api } from '../../shared/api/api-client';",
  "export const me = () => api.get('/me');",
  "export const page = () => fetch('/page');",
  '',
].join('\n');
const ERROR_ONLY = "import { ApiError } from '../../shared/api/api-client';\nexport const gone = (e: unknown) => e instanceof ApiError && e.status === 404;\n";

async function refusals(text: string, file: string): Promise<(string | null)[]> {
  const [result] = await eslint.lintText(text, { filePath: path.join(webRoot, file) });
  return (result?.messages ?? []).map((m) => m.ruleId);
}

describe("a feature's server calls", () => {
  it('are refused in a component or hook', async () => {
    expect(await refusals(CALLS, 'src/features/sidebar/sidebar-calls.tsx')).toEqual(['no-restricted-imports', 'no-restricted-globals']);
  }, 60_000);

  it('pass in its api/ folder', async () => {
    expect(await refusals(CALLS.replaceAll('../../', '../../../'), 'src/features/sidebar/api/sidebar-calls.ts')).toEqual([]);
  }, 60_000);

  it('leave ApiError to every file', async () => {
    expect(await refusals(ERROR_ONLY, 'src/features/sidebar/sidebar-errors.ts')).toEqual([]);
  }, 60_000);
});
