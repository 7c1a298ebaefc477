// The page's lint: TypeScript and hook rules, no import cycles, the layers
// of src/ (see README.md, "Layout"): app -> features -> shared and host, no
// two features that import each other, and server calls only in a feature's api/.
import js from '@eslint/js';
import boundaries from 'eslint-plugin-boundaries';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import noTwoWayFeatures from './lint/no-two-way-features.js';
import tseslint from 'typescript-eslint';

const webRoot = import.meta.dirname;
const tsconfig = `${webRoot}/tsconfig.json`;

/** A feature's public entry: the one file other features may import from it. */
const FEATURE_ENTRY = 'index.ts';

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      ecmaVersion: 2023,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      // The compiler resolves names itself; the core rule knows neither types nor the build's defines.
      'no-undef': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    files: ['scripts/**/*.mjs', 'lint/**/*.js', '*.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['src/**/*.{ts,tsx}', 'tests/**/*.ts', 'e2e/**/*.ts'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: tsconfig })],
      // The cycle check reads every imported module, so it must know how to parse TypeScript.
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
    },
    rules: {
      'import-x/no-unresolved': 'error',
      'import-x/no-cycle': ['error', { maxDepth: Infinity, ignoreExternal: true }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { boundaries },
    settings: {
      'boundaries/root-path': webRoot,
      'import/resolver': { typescript: { project: tsconfig } },
      'boundaries/elements': [
        { type: 'app', pattern: 'src/app' },
        { type: 'feature', pattern: 'src/features/*', capture: ['feature'] },
        { type: 'shared', pattern: 'src/shared' },
        { type: 'host', pattern: 'src/host' },
      ],
    },
    rules: {
      'boundaries/dependencies': [
        'error',
        {
          default: 'disallow',
          message: 'An import from the {{ from.element.types.[0] }} layer to this module of the {{ to.element.types.[0] }} layer breaks the layering (see web/README.md, "Layout")',
          policies: [
            // The app composes everything below it.
            { from: { element: { type: 'app' } }, allow: { to: { element: { types: ['app', 'feature', 'shared', 'host'] } } } },
            // A feature uses the lower layers, and another feature only through that feature's public entry.
            { from: { element: { type: 'feature' } }, allow: { to: { element: { types: ['shared', 'host'] } } } },
            { from: { element: { type: 'feature' } }, allow: { to: { element: { type: 'feature', fileInternalPath: FEATURE_ENTRY } } } },
            // Screens ask the host for what they need (host/host.ts), never whether a shell is there.
            {
              from: { element: { type: 'feature' } },
              disallow: { to: { element: { type: 'host', fileInternalPath: 'is-shell-host.ts' } } },
              message: 'A feature asks currentHost() for what it needs, not whether a shell carries the page (see web/README.md, "Layout")',
            },
            // Shared code stands alone, except for the question whether a shell carries the page (the session mode).
            { from: { element: { type: 'shared' } }, allow: { to: { element: { type: 'shared' } } } },
            { from: { element: { type: 'shared' } }, allow: { to: { element: { type: 'host', fileInternalPath: 'is-shell-host.ts' } } } },
            // The host builds on shared pieces only.
            { from: { element: { type: 'host' } }, allow: { to: { element: { type: 'shared' } } } },
          ],
        },
      ],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { features: { rules: { 'no-two-way': noTwoWayFeatures } } },
    rules: { 'features/no-two-way': 'error' },
  },
  {
    // A feature calls the server from its api/ folder only (fetchers and query options); its components
    // and hooks use those. ApiError, to read a failure, may be imported anywhere.
    files: ['src/features/**/*.{ts,tsx}'],
    ignores: ['src/features/*/api/**', '**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['**/shared/api/api-client'],
              importNames: ['api'],
              message: "A feature's server calls live in its api/ folder (see web/README.md, \"Layout\")",
            },
          ],
        },
      ],
      'no-restricted-globals': ['error', { name: 'fetch', message: "A feature's server calls live in its api/ folder (see web/README.md, \"Layout\")" }],
    },
  },
);
