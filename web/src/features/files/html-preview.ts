/**
 * The attributes of the frame that previews an HTML file: the fetched text as
 * the frame's document, sandboxed with no permissions at all, so its scripts,
 * forms, pop-ups and navigation of the page never run. The text is fetched
 * rather than framed by address because the server sends active files as
 * downloads, which a frame would not show.
 */
export function htmlPreviewFrame(text: string, name: string): { srcDoc: string; sandbox: ''; title: string; referrerPolicy: 'no-referrer' } {
  return { srcDoc: text, sandbox: '', title: name, referrerPolicy: 'no-referrer' };
}
