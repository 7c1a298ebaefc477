// @vitest-environment node
// The lint refuses two features that import each other, and the page's own features pass it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ESLint, Linter } from 'eslint';
import tseslint from 'typescript-eslint';
import { afterAll, describe, expect, it } from 'vitest';
import noTwoWayFeatures from '../lint/no-two-way-features.js';

const webRoot = path.resolve(import.meta.dirname, '..');
const RULE = 'features/no-two-way';

function lintWithRule(file: string): Linter.LintMessage[] {
  // Files anywhere (the real tree, a temporary one) fall under the one config below.
  const linter = new Linter({ configType: 'flat', cwd: path.parse(file).root });
  const config: Linter.Config[] = [
    {
      files: ['**/*.ts', '**/*.tsx'],
      languageOptions: { parser: tseslint.parser as Linter.Parser, sourceType: 'module' },
      linterOptions: { reportUnusedDisableDirectives: 'off' },
      plugins: { features: { rules: { 'no-two-way': noTwoWayFeatures } } },
      rules: { [RULE]: 'error' },
    },
  ];
  // The page's own disable comments name rules this config does not load: only this rule's answers and a
  // file that cannot be read count.
  return linter.verify(fs.readFileSync(file, 'utf8'), config, { filename: file }).filter((m) => m.ruleId === RULE || m.fatal);
}

/** A small page tree: `files` maps a path under src/features to its text. */
function pageTree(files: Record<string, string>): string {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'two-way-features-'));
  for (const [name, text] of Object.entries(files)) {
    const full = path.join(root, 'src', 'features', name);
    fs.mkdirSync(path.dirname(full), { recursive: true });
    fs.writeFileSync(full, text);
  }
  made.push(root);
  return root;
}
const made: string[] = [];
afterAll(() => made.forEach((root) => fs.rmSync(root, { recursive: true, force: true })));

const featureFile = (root: string, name: string) => path.join(root, 'src', 'features', name);

describe('two features that import each other', () => {
  // Neither file imports a file that imports it back, so only the pair rule can see this.
  const root = pageTree({
    'alpha/index.ts': "export const alpha = 1;\n",
    'alpha/uses-beta.ts': "import { beta } from '../beta';\nexport const sum = beta + 1;\n",
    'beta/index.ts': "export const beta = 2;\n",
    'beta/uses-alpha.ts': "export { alpha as fromAlpha } from '../alpha/index';\n",
    'gamma/uses-alpha.ts': "import { alpha } from '../alpha';\nexport const again = alpha;\n",
    'gamma/lazy-beta.ts': "export const later = () => import('../beta');\n",
    'delta/delta.test.ts': "import { alpha } from '../alpha';\nexport const seen = alpha;\n",
    'alpha/uses-delta.ts': "export const nothing = '../delta';\n",
  });

  it.each([
    ['alpha/uses-beta.ts', "Features 'alpha' and 'beta' import each other (beta/uses-alpha.ts imports 'alpha')"],
    ['beta/uses-alpha.ts', "Features 'beta' and 'alpha' import each other (alpha/uses-beta.ts imports 'beta')"],
  ])('are refused in %s', (file, message) => {
    const messages = lintWithRule(featureFile(root, file));
    expect(messages.map((m) => [m.ruleId, m.line])).toEqual([[RULE, 1]]);
    expect(messages[0]?.message).toContain(message);
  });

  it.each(['gamma/uses-alpha.ts', 'gamma/lazy-beta.ts', 'alpha/index.ts', 'delta/delta.test.ts'])('one way, within a feature or from a test: %s passes', (file) => {
    expect(lintWithRule(featureFile(root, file))).toEqual([]);
  });
});

describe("the page's own features", () => {
  const features = path.join(webRoot, 'src', 'features');
  const sources = fs
    .readdirSync(features, { recursive: true, encoding: 'utf8' })
    .filter((name) => /\.(ts|tsx)$/.test(name))
    .map((name) => path.join(features, name));

  it('pass the rule', () => {
    expect(sources.length).toBeGreaterThan(100);
    const refused = sources.flatMap((file) => lintWithRule(file).map((m) => `${path.relative(features, file)}: ${m.message}`));
    expect(refused).toEqual([]);
  });

  it('are held to it by the lint config', async () => {
    const eslint = new ESLint({ cwd: webRoot });
    const config = await eslint.calculateConfigForFile(path.join(features, 'layout', 'main-layout.tsx'));
    expect(config?.rules?.[RULE]).toEqual([2]);
  });
});
