import { defineConfig } from 'vitest/config';

// The browser tests: Debian's chromium through playwright-core, against the
// substitute server started by each test file on a free loopback port. One file
// at a time here; scripts/test runs several side by side (--fileParallelism),
// as each file has a server and a browser of its own.
export default defineConfig({
  test: {
    name: 'web-e2e',
    root: new URL('.', import.meta.url).pathname,
    environment: 'node',
    include: ['**/*.e2e.test.ts'],
    testTimeout: 90_000,
    hookTimeout: 90_000,
    // A poll's deadline only ends a wait that fails; with several browsers at once on a loaded two-core
    // machine, a frame's load or a server's answer can take seconds.
    expect: { poll: { timeout: 15_000 } },
    fileParallelism: false,
  },
});
