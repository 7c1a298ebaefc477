import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { meQueryOptions } from '../../shared/session/session-queries';
import type { Attachment, FileEntry, MeAnswer } from '../../../../protocol/src/api';
import { ME, stubServer } from '../../../tests/fakes/server-stub';
import { setServerOrigin } from '../../shared/api/server-origin';
import { viewerStore } from './viewer-store';
import { Attachments } from './attachments';
import { FileViewer } from './file-viewer';
import { FilesPage } from './files-page';
import { renderWithProviders, testQueryClient } from '../../../tests/render';

const file = (key: string, name: string, contentType: string, size = 2048, extra: Partial<Attachment> = {}): Attachment => ({
  key,
  name,
  contentType,
  size,
  url: `/files/${key}`,
  ...extra,
});

beforeEach(() => viewerStore.getState().closeViewer());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('Attachments', () => {
  it('shows pictures first as thumbnails, then rows with badges; each opens the viewer with all siblings', () => {
    const files = [file('a', 'notes.txt', 'text/plain', 10), file('b', 'boat.png', 'image/png', 5000, { width: 40, height: 30 }), file('c', 'sheet.xlsx', '')];
    const onOpen = vi.fn();
    render(<Attachments files={files} onOpen={onOpen} />);
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(['boat.png5 KB', 'notes.txtTXT10 B', 'sheet.xlsxSHEET2 KB']);
    expect(buttons[0]!.getAttribute('title')).toBe('boat.png · 5 KB');
    const img = within(buttons[0]!).getByRole('img', { name: 'boat.png' });
    expect([img.getAttribute('width'), img.getAttribute('height'), img.getAttribute('loading')]).toEqual(['40', '30', 'lazy']);
    fireEvent.click(buttons[2]!);
    expect(onOpen).toHaveBeenCalledWith(files[2], files);
  });

  it('renders nothing for no files', () => {
    const { container } = render(<Attachments files={[]} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('FileViewer', () => {
  const siblings = [file('1', 'one.png', 'image/png'), file('2', 'page.html', 'text/html', 0), file('3', 'blob.bin', '')];

  it('steps through siblings with the arrows without wrapping and closes on Escape', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('<p>page</p><script>parent.hacked = 1</script>')));
    render(<FileViewer />);
    act(() => viewerStore.getState().openViewer(siblings[0]!, siblings));
    const dialog = screen.getByRole('dialog', { name: 'one.png' });
    expect(dialog.textContent).toContain('image/png · 2 KB · 1 of 3');
    expect(screen.queryByRole('button', { name: 'Previous (←)' })).toBeNull();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(viewerStore.getState().viewerFile!.key).toBe('1');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    await waitFor(() => expect(document.querySelector('iframe')).not.toBeNull());
    const frame = document.querySelector('iframe')!;
    expect(frame.getAttribute('title')).toBe('page.html');
    expect(frame.getAttribute('sandbox')).toBe('');
    expect(frame.getAttribute('srcdoc')).toBe('<p>page</p><script>parent.hacked = 1</script>');
    expect(screen.getByRole('dialog').textContent).toContain('text/html · 2 of 3');
    fireEvent.click(screen.getByRole('button', { name: 'Next (→)' }));
    expect(screen.getByText('Preview not available')).toBeTruthy();
    expect(screen.getByText("This file type (unknown) can't be previewed in the browser. Download it to open locally.")).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(viewerStore.getState().viewerFile!.key).toBe('3');
    const downloads = screen.getAllByRole('link', { name: 'Download' });
    expect(downloads.map((a) => a.getAttribute('download'))).toEqual(['blob.bin', 'blob.bin']);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('takes the focus while open and gives it back to the file that opened it', async () => {
    render(
      <button type="button" onClick={() => viewerStore.getState().openViewer(siblings[0]!, siblings)}>
        one.png
      </button>,
    );
    render(<FileViewer />);
    const opener = screen.getByRole('button', { name: 'one.png' });
    act(() => opener.focus());
    fireEvent.click(opener);
    const dialog = await screen.findByRole('dialog', { name: 'one.png' });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(opener));
  });

  it('shows fetched text, the error of a failed fetch, and markdown without active markup', async () => {
    const answers: Record<string, Response> = {
      '/files/t': new Response('line one\n<b>two</b>', { status: 200 }),
      '/files/gone': new Response('', { status: 404 }),
      '/files/md': new Response('Some **bold** words\n\n<script>window.bad = 1</script>\n\n[x](javascript:alert(1))', { status: 200 }),
    };
    const fetchMock = vi.fn(async (url: string, _init?: RequestInit) => answers[new URL(url, 'http://page.test').pathname]!);
    vi.stubGlobal('fetch', fetchMock);
    render(<FileViewer />);
    act(() => viewerStore.getState().openViewer(file('t', 'log.txt', 'text/plain')));
    expect(screen.getByRole('status', { name: 'Loading' })).toBeTruthy();
    expect((await screen.findByText(/line one/)).textContent).toBe('line one\n<b>two</b>');
    expect(fetchMock.mock.calls[0]![1]).toEqual({ credentials: 'include' });
    act(() => viewerStore.getState().openViewer(file('gone', 'old.log', 'text/plain')));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain("Couldn't load file");
    expect(alert.textContent).toContain('Server error (404). Try again.');
    act(() => viewerStore.getState().openViewer(file('md', 'README.md', 'text/markdown')));
    const bold = await screen.findByText('bold');
    expect(bold.tagName).toBe('STRONG');
    const body = bold.closest('.tw-viewer-markdown')!;
    expect(body.querySelector('script')).toBeNull();
    expect(body.querySelector('a[href^="javascript"]')).toBeNull();
  });

  it('downloads a file of a server on another origin through a blob under its name; on the page\'s origin the link itself does', async () => {
    const fetchMock = vi.fn(async (url: string) =>
      new URL(url).pathname.endsWith('/gone') ? new Response('', { status: 404 }) : new Response('file bytes', { status: 200 }),
    );
    vi.stubGlobal('fetch', fetchMock);
    const created = vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:page/1');
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const saved: { href: string; download: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ href: this.getAttribute('href')!, download: this.download });
    });
    const alert = vi.fn();
    vi.stubGlobal('alert', alert);
    try {
      render(<FileViewer />);
      // Same origin as the page: the link's own download, no fetch.
      act(() => viewerStore.getState().openViewer(file('s', 'same.bin', '')));
      expect(fireEvent.click(screen.getAllByRole('link', { name: 'Download' })[0]!)).toBe(true);
      expect(fetchMock).not.toHaveBeenCalled();

      setServerOrigin('http://127.0.0.1:9');
      act(() => viewerStore.getState().openViewer(file('x', 'report final.zip', 'application/zip')));
      const link = screen.getAllByRole('link', { name: 'Download' })[0]!;
      expect(link.getAttribute('href')).toBe('http://127.0.0.1:9/files/x');
      expect(fireEvent.click(link)).toBe(false);
      await waitFor(() => expect(saved).toEqual([{ href: 'blob:page/1', download: 'report final.zip' }]));
      expect(fetchMock).toHaveBeenCalledWith('http://127.0.0.1:9/files/x', { credentials: 'include' });
      expect(await (created.mock.calls[0]![0] as Blob).text()).toBe('file bytes');

      act(() => viewerStore.getState().openViewer(file('gone', 'old.bin', '')));
      fireEvent.click(screen.getAllByRole('link', { name: 'Download' })[0]!);
      await waitFor(() => expect(alert).toHaveBeenCalledWith('Server error (404). Try again.'));
      expect(saved).toHaveLength(1);
    } finally {
      setServerOrigin(null);
      click.mockRestore();
      created.mockRestore();
      revoked.mockRestore();
    }
  });

  it('drops a text that arrives after the file changed', async () => {
    let release: (r: Response) => void = () => {};
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) =>
        new URL(url, 'http://page.test').pathname === '/files/slow' ? new Promise<Response>((r) => (release = r)) : new Response('fast text'),
      ),
    );
    render(<FileViewer />);
    act(() => viewerStore.getState().openViewer(file('slow', 'slow.txt', 'text/plain')));
    act(() => viewerStore.getState().openViewer(file('fast', 'fast.txt', 'text/plain')));
    await screen.findByText('fast text');
    await act(async () => release(new Response('slow text')));
    expect(screen.getByText('fast text').tagName).toBe('PRE');
    expect(screen.queryByText('slow text')).toBeNull();
  });
});

const entry = (key: string, extra: Partial<FileEntry> = {}): FileEntry => ({
  key,
  name: `${key}.txt`,
  contentType: 'text/plain',
  size: 1536,
  url: `/files/${key}`,
  exists: true,
  source: 'message',
  messageId: 'm-' + key,
  conversationId: 'C1',
  conversationKind: 'channel',
  conversationName: 'docks',
  author: { name: 'Bea', handle: 'bea', kind: 'user' },
  ts: '2026-03-04T10:05:00Z',
  ...extra,
});

function page(children: ReactNode, me: unknown = ME) {
  const qc = testQueryClient();
  qc.setQueryData(meQueryOptions().queryKey, me as MeAnswer);
  return renderWithProviders(children, { client: qc });
}

describe('FilesPage', () => {
  it('counts files and missing ones, filters, links the place and opens the viewer on the filtered existing files', async () => {
    stubServer({
      'GET /files': {
        body: {
          files: [
            entry('alpha'),
            entry('beta', { exists: false, author: { name: 'Rover', handle: 'rover', kind: 'agent' } }),
            entry('gamma', { source: 'task_comment', messageId: undefined, commentId: 'k1', taskId: 'task_9', taskTitle: 'Paint', conversationKind: undefined, conversationName: undefined }),
            entry('delta', { conversationKind: 'dm', conversationOtherMemberId: 'M7', conversationName: null }),
          ],
        },
      },
    });
    page(<FilesPage />, { ...ME, workspaces: [{ id: 'W1', name: 'Harbor', handle: 'harbor', role: 'member' }], user: { ...ME.user, handle: 'bea' } });
    await screen.findByText('alpha.txt');
    expect(screen.getByText('4 files')).toBeTruthy();
    expect(screen.getByText(/1 missing on disk/)).toBeTruthy();
    expect(screen.getByText('beta.txt').tagName).toBe('S');
    expect(screen.getByRole('link', { name: 'Paint' }).getAttribute('href')).toBe('/board?task=task_9');
    expect(screen.getByRole('link', { name: 'Direct message' }).getAttribute('href')).toBe('/d/M7');
    expect(screen.getAllByRole('link', { name: 'docks' })[0]!.getAttribute('href')).toBe('/c/C1');
    // Own files (by handle) may be deleted by a member; an agent's may not.
    expect(screen.getAllByRole('button', { name: 'Delete' })).toHaveLength(3);
    expect(screen.getAllByRole('button', { name: 'Preview' })).toHaveLength(3);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: '  ROVER ' } });
    expect(screen.queryByText('alpha.txt')).toBeNull();
    expect(screen.getByText('beta.txt')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'docks' } });
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'bea' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Preview' })[0]!);
    expect(viewerStore.getState().viewerFile!.key).toBe('alpha');
    expect(viewerStore.getState().viewerSiblings!.map((f) => f.key)).toEqual(['alpha', 'gamma', 'delta']);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'nothing here' } });
    expect(screen.getByText('No files yet. Drag-attach one in any message.')).toBeTruthy();
  });

  it('deletes after confirmation and refetches; a failure raises an alert', async () => {
    let listed = [entry('alpha'), entry('beta')];
    let fail = false;
    const server = stubServer({
      'GET /files': () => ({ body: { files: listed } }),
      'POST /files/delete': () => {
        if (fail) return { status: 403, body: { error: 'not_admin' } };
        listed = listed.slice(1);
        return { body: { ok: true } };
      },
    });
    const confirm = vi.fn(() => true);
    const alert = vi.fn();
    vi.stubGlobal('confirm', confirm);
    vi.stubGlobal('alert', alert);
    page(<FilesPage />);
    await screen.findByText('alpha.txt');
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete' })[0]!);
    expect(confirm).toHaveBeenCalledWith('Delete "alpha.txt"? This removes the attachment and the file from storage.');
    await waitFor(() => expect(screen.queryByText('alpha.txt')).toBeNull());
    expect(server.requests.find((r) => r.method === 'POST')!.body).toEqual({ key: 'alpha', source: 'message', id: 'm-alpha' });
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(alert).toHaveBeenCalledWith('Delete failed: Only workspace admins can do that.'));
    expect(screen.getByText('beta.txt')).toBeTruthy();
    confirm.mockReturnValue(false);
    const before = server.requests.length;
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(server.requests.length).toBe(before);
  });
});
