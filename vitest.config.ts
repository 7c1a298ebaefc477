import { defineConfig } from 'vitest/config';

// One runner for every workspace: `npx vitest run` at the root runs them all,
// `npx vitest run --project server` one of them.
export default defineConfig({
  test: {
    projects: ['protocol', 'server', 'web'],
  },
});
