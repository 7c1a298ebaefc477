// Files through the composer in real browsers: Ada picks a text file and a
// picture, sends them with a message, and Bruno sees both on the message and
// opens each in the viewer, where the file's own content shows.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openBrowser, openChannel, openSignedIn, pageApi, TestServer } from './harness';

const server = new TestServer();
let ada: Awaited<ReturnType<typeof openBrowser>>;
let bruno: Awaited<ReturnType<typeof openBrowser>>;

// A 1×1 PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);
const NOTES = 'Release notes draft\nline two of the notes\n';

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

describe('upload, send and view a file', () => {
  it('the other user sees the attachments and opens them in the viewer', async () => {
    const aMain = await openChannel(ada.page, 'engineering');
    const bMain = await openChannel(bruno.page, 'engineering');

    const input = aMain.getByTestId('composer-file');
    await input.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from(NOTES) });
    await aMain.getByText('notes.txt').waitFor({ timeout: 15_000 });
    await input.setInputFiles({ name: 'pixel.png', mimeType: 'image/png', buffer: PIXEL });
    await aMain.getByRole('button', { name: 'Remove attachment pixel.png' }).waitFor({ timeout: 15_000 });
    expect(await aMain.getByRole('alert').count()).toBe(0);

    const text = `Build artefacts attached ${Date.now()}`;
    const box = aMain.getByRole('textbox', { name: 'Message' });
    await box.fill(text);
    await box.press('Enter');
    const aRow = aMain.getByRole('article').filter({ hasText: text });
    await expect.poll(() => aRow.count(), { timeout: 15_000 }).toBe(1);
    // Sent: the chips are gone from the composer, the files are on the message.
    await expect.poll(() => aMain.getByRole('button', { name: /^Remove attachment/ }).count()).toBe(0);
    await aRow.getByRole('button', { name: /notes\.txt/ }).waitFor({ timeout: 15_000 });

    // Through the API: one message with both files, as uploaded.
    const channelId = new URL(ada.page.url()).pathname.split('/')[2]!;
    const page = await pageApi<{ messages: { bodyMd: string; attachmentsJson: { name: string; contentType: string; size: number }[] }[] }>(
      ada.page,
      'GET',
      `/conversations/${channelId}/messages?limit=10`,
    );
    const sent = page.messages.filter((m) => m.bodyMd === text);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.attachmentsJson.map((a) => [a.name, a.contentType, a.size])).toEqual([
      ['notes.txt', 'text/plain', Buffer.byteLength(NOTES)],
      ['pixel.png', 'image/png', PIXEL.length],
    ]);

    // Bruno: the message arrives live with its files.
    const bRow = bMain.getByRole('article').filter({ hasText: text });
    await bRow.waitFor({ timeout: 15_000 });
    const thumb = bRow.getByRole('button', { name: /pixel\.png/ });
    await thumb.waitFor({ timeout: 15_000 });
    await expect
      .poll(() => thumb.locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), { timeout: 15_000 })
      .toBe(1);

    // The text file opens in the viewer with its content.
    await bRow.getByRole('button', { name: /notes\.txt/ }).click();
    const textViewer = bruno.page.getByRole('dialog', { name: 'notes.txt' });
    await textViewer.waitFor();
    await expect.poll(() => textViewer.locator('pre').textContent(), { timeout: 15_000 }).toBe(NOTES);
    // The next file of the message is one step on.
    await textViewer.getByRole('button', { name: 'Next (→)' }).click();
    const imageViewer = bruno.page.getByRole('dialog', { name: 'pixel.png' });
    await imageViewer.waitFor();
    const big = imageViewer.getByRole('img', { name: 'pixel.png' });
    await expect
      .poll(() => big.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), { timeout: 15_000 })
      .toBe(1);
    await imageViewer.getByRole('button', { name: 'Close (Esc)' }).click();
    await imageViewer.waitFor({ state: 'detached' });

    // Opened straight from the thumbnail too.
    await thumb.click();
    await bruno.page.getByRole('dialog', { name: 'pixel.png' }).waitFor();
    await bruno.page.keyboard.press('Escape');
    await bruno.page.getByRole('dialog', { name: 'pixel.png' }).waitFor({ state: 'detached' });
  });
});
