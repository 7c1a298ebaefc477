// A file deleted from a message reaches the other readers at once: Ada sends a
// message with two files, Bruno has the channel open, Ada deletes one of them
// on the files page, and Bruno's row loses that file and keeps the other.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openChannel, openSignedIn, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let bruno: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  await server.start();
  ada = await openSignedIn(server.origin);
  bruno = await openSignedIn(server.origin, 'bruno@example.com');
});

afterAll(async () => {
  await ada?.close();
  await bruno?.close();
  await server.dispose();
});

describe('a file deleted from a message', () => {
  it('leaves the other reader\'s message row without it, live', async () => {
    const stamp = Date.now();
    const gone = `old-draft-${stamp}.txt`;
    const kept = `final-${stamp}.txt`;
    const aMain = await openChannel(ada.page, 'engineering');
    const bMain = await openChannel(bruno.page, 'engineering');

    const input = aMain.getByTestId('composer-file');
    for (const name of [gone, kept]) {
      await input.setInputFiles({ name, mimeType: 'text/plain', buffer: Buffer.from(`contents of ${name}\n`) });
      await aMain.getByRole('button', { name: `Remove attachment ${name}` }).waitFor({ timeout: 15_000 });
    }
    const text = `Two drafts attached ${stamp}`;
    const box = aMain.getByRole('textbox', { name: 'Message' });
    await box.fill(text);
    await box.press('Enter');

    const bRow = bMain.getByRole('article').filter({ hasText: text });
    await bRow.waitFor({ timeout: 15_000 });
    const bFile = (name: string) => bRow.getByRole('button', { name: new RegExp(name.replace(/[.]/g, '\\.')) });
    await bFile(gone).waitFor({ timeout: 15_000 });
    await bFile(kept).waitFor({ timeout: 15_000 });

    // Ada deletes one of the two on the files page, confirming the browser's question.
    ada.page.once('dialog', (dialog) => void dialog.accept());
    await ada.page.goto(server.origin + '/files');
    const fileRow = ada.page.getByRole('listitem').filter({ hasText: gone });
    await fileRow.getByRole('button', { name: 'Delete' }).click();
    await fileRow.waitFor({ state: 'detached', timeout: 15_000 });

    // Bruno did nothing: his row drops the deleted file and keeps the other.
    await expect.poll(() => bFile(gone).count(), { timeout: 15_000 }).toBe(0);
    expect(await bFile(kept).count()).toBe(1);
    expect(await bRow.getByText(text).count()).toBe(1);
  });
});
