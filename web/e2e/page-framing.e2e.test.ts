// The page served by the substitute server refuses to be framed, even by a page on another port of the same
// host, while it still runs signed in at its own origin under its content-security policy.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openSignedIn, TestServer } from './harness';

const server = new TestServer();
let framer: Server;
let framerOrigin = '';

beforeAll(async () => {
  await server.start();
  // A page of another port of 127.0.0.1 that frames the board.
  framer = createServer((_req, res) => {
    res.setHeader('content-type', 'text/html; charset=utf-8');
    res.end(`<!doctype html><title>framer</title><iframe id="board" src="${server.origin}/board" width="800" height="600"></iframe>`);
  });
  await new Promise<void>((resolve) => framer.listen(0, '127.0.0.1', resolve));
  const address = framer.address();
  framerOrigin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
});

afterAll(async () => {
  await new Promise<void>((resolve) => framer.close(() => resolve()));
  await server.dispose();
});

describe('the page inside a frame of another page', () => {
  it('is not shown: the frame never holds the signed-in board', async () => {
    const browser = await openSignedIn(server.origin);
    try {
      const page = await browser.context.newPage();
      // The framing page's load waits for its frame's.
      await page.goto(framerOrigin, { waitUntil: 'load' });
      const frame = page.frames().find((f) => f !== page.mainFrame());
      expect(frame).toBeDefined();
      expect(frame!.url().startsWith(server.origin)).toBe(false);
      expect(await frame!.locator('#root').count()).toBe(0);
    } finally {
      await browser.close();
    }
  });

  it('runs at its own origin under its policy', async () => {
    const browser = await openBrowser();
    try {
      const errors: string[] = [];
      browser.page.on('console', (msg) => {
        if (msg.type() === 'error' && msg.text().includes('Content Security Policy')) errors.push(msg.text());
      });
      const res = await browser.page.goto(server.origin + '/login');
      expect(res?.headers()['content-security-policy']).toContain("frame-ancestors 'none'");
      await browser.page.getByRole('button', { name: 'Sign in', exact: true }).waitFor({ state: 'visible' });
      expect(errors).toEqual([]);
    } finally {
      await browser.close();
    }
  });
});
