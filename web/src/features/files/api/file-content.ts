// A file's bytes from the server's storage, with the session's credentials (the viewer's text previews and
// downloads). A non-success status is the error "http_" + status.
async function fetchFile(address: string): Promise<Response> {
  const res = await fetch(address, { credentials: 'include' });
  if (res.status < 200 || res.status > 299) throw new Error('http_' + res.status);
  return res;
}

/** The text of a file. */
export async function fetchFileText(address: string): Promise<string> {
  return (await fetchFile(address)).text();
}

/** The contents of a file, to be saved under its name. */
export async function fetchFileBlob(address: string): Promise<Blob> {
  return (await fetchFile(address)).blob();
}
