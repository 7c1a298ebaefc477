import react from '@vitejs/plugin-react';
import { defineProject } from 'vitest/config';

export default defineProject({
  plugins: [react()],
  define: {
    __APP_VERSION__: JSON.stringify('0.1.33'),
  },
  test: {
    name: 'web',
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}', 'tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    setupFiles: ['tests/setup.ts'],
    // A test's own waits bound what it checks; this only stops a hung test. On a loaded two-core machine
    // rendering the whole frame under happy-dom can take longer than the runner's default 5 s.
    testTimeout: 20_000,
  },
});
