import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../../tests/fakes/shell';
import type { CrashReport } from '../../shared/telemetry/report-crash';
import { openExternal } from '../../host/open-external';
import { externalLinkTarget, installExternalLinkInterceptor } from './external-links';

const PAGE = 'https://app.example';

describe('externalLinkTarget', () => {
  it.each<[string, boolean, string | null]>([
    ['https://other.example/path?q=1', false, 'https://other.example/path?q=1'],
    ['HTTPS://Other.Example', false, 'https://other.example/'],
    ['https://app.example/c/C1', false, null],
    ['http://other.example/', false, null],
    ['mailto:ada@example.com', false, 'mailto:ada@example.com'],
    ['ftp://files.example/x', false, null],
    ['javascript:alert(1)', false, null],
    ['/relative/path', false, null],
    ['https://other.example/file.zip', true, null],
  ])('%s (download %s)', (href, download, target) => {
    expect(externalLinkTarget(href, PAGE, download)).toBe(target);
  });
});

describe('the link interceptor', () => {
  let remove: (() => void) | null = null;
  afterEach(() => {
    remove?.();
    remove = null;
    document.body.innerHTML = '';
  });

  function click(html: string, init: MouseEventInit = {}, cancelFirst = false) {
    document.body.innerHTML = html;
    const target = document.querySelector('[data-t]') ?? document.querySelector('a')!;
    if (cancelFirst) document.addEventListener('click', (e) => e.preventDefault(), { capture: true, once: true });
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
    target.dispatchEvent(event);
    return event;
  }

  it.each<[string, string, MouseEventInit, boolean, string | null]>([
    ['an https link to another site', '<a href="https://other.example/x"><span data-t>go</span></a>', {}, false, 'https://other.example/x'],
    ['a mail link', '<a href="mailto:ada@example.com">mail</a>', {}, false, 'mailto:ada@example.com'],
    ['a link to the page itself', `<a href="${location.origin}/c/C1">in</a>`, {}, false, null],
    ['a plain http link', '<a href="http://other.example/">http</a>', {}, false, null],
    ['the middle button', '<a href="https://other.example/x">go</a>', { button: 1 }, false, null],
    ['a click another handler cancelled', '<a href="https://other.example/x">go</a>', {}, true, null],
    ['a download link', '<a href="https://other.example/f.zip" download>f</a>', {}, false, null],
    ['no link at all', '<span data-t>text</span>', {}, false, null],
  ])('%s', async (_name, html, init, cancelFirst, opened) => {
    const shell = new FakeShell();
    remove = installExternalLinkInterceptor(shell, document);
    const event = click(html, init, cancelFirst);
    expect(shell.commands).toEqual(opened ? [{ command: 'open_external', args: { url: opened } }] : []);
    if (opened) expect(event.defaultPrevented).toBe(true);
    if (!opened && !cancelFirst) expect(event.defaultPrevented).toBe(false);
  });

  it('is gone once removed', () => {
    const shell = new FakeShell();
    installExternalLinkInterceptor(shell, document)();
    click('<a href="https://other.example/x">go</a>');
    expect(shell.commands).toEqual([]);
  });
});

describe('openExternal', () => {
  it.each<[string, unknown, string]>([
    ['https://bank.example/acct/123?token=secret', 'not_allowed', 'open_external failed: https://bank.example (not_allowed)'],
    ['mailto:ada@example.com', new Error('  no\n  handler '), 'open_external failed: mailto: (no handler)'],
    ['not a url', 'x'.repeat(100), `open_external failed: (not a url) (${'x'.repeat(80)})`],
    ['https://a.example:8443/p', {}, 'open_external failed: https://a.example:8443'],
  ])('a rejection for %s reports only the origin', async (url, rejection, message) => {
    const reports: CrashReport[] = [];
    const ok = await openExternal(new FakeShell({ open_external: () => Promise.reject(rejection) }), url, (r) => void reports.push(r));
    expect(ok).toBe(false);
    expect(reports).toEqual([{ type: 'error', name: 'OpenExternalError', message, stack: '' }]);
  });

  it('answers true when the shell opened it, and never rejects when reporting fails', async () => {
    expect(await openExternal(new FakeShell(), 'https://x.example')).toBe(true);
    const failing = vi.fn(() => {
      throw new Error('report');
    });
    await expect(openExternal(new FakeShell({ open_external: () => Promise.reject('no') }), 'https://x.example', failing)).resolves.toBe(false);
  });
});
