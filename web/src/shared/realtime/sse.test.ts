import { describe, expect, it, vi } from 'vitest';
import { SseLineParser, SseSocket } from './sse';

describe('SseLineParser', () => {
  const cases: [string, string[], string[]][] = [
    ['one message', ['data: {"a":1}\n\n'], ['{"a":1}']],
    ['CRLF split across chunks', ['data: x\r', '\n\r', '\n'], ['x']],
    ['a lone CR ends a line', ['data: a\rdata: b\r\r', 'data: c\n\n'], ['a\nb', 'c']],
    ['a trailing CR waits for the next chunk', ['data: a\r', 'data: b\n\n'], ['a\nb']],
    ['a byte-order mark at the start is dropped', ['\uFEFFdata: x\n\n'], ['x']],
    ['a byte-order mark later is kept', ['data: x\n\n', '\uFEFFdata: y\n\n'], ['x']],
    ['comments are ignored', [': keep-alive\n\ndata: y\n\n'], ['y']],
    ['multi-line data is joined with LF', ['data: one\ndata:two\ndata:  three\n\n'], ['one\ntwo\n three']],
    ['a field without a colon', ['data\n\n'], ['']],
    ['other fields are ignored', ['event: x\nid: 5\nretry: 10\ndata: z\n\n'], ['z']],
    ['a blank line without data completes nothing', ['\n\nevent: x\n\n'], []],
    ['characters arriving one by one', [...'data: ab\r\n\r\n'], ['ab']],
    ['an unfinished message is held', ['data: x\n'], []],
  ];
  it.each(cases)('%s', (_name, chunks, messages) => {
    const parser = new SseLineParser();
    expect(chunks.flatMap((c) => parser.push(c))).toEqual(messages);
  });
});

function streamOf(chunks: string[]): ReadableStream<Uint8Array> {
  const enc = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const c of chunks) controller.enqueue(enc.encode(c));
      controller.close();
    },
  });
}

async function runSocket(res: Response | Promise<Response>) {
  const fetchImpl = vi.fn(async () => res);
  const sock = new SseSocket('http://srv/events/stream?ticket=t', fetchImpl as unknown as typeof fetch);
  const log: string[] = [];
  sock.onopen = () => log.push('open');
  sock.onmessage = (e) => log.push('msg ' + String(e.data));
  const closed = new Promise<number | undefined>((resolve) => {
    sock.onclose = (e) => resolve(e?.code);
  });
  return { sock, log, closed, fetchImpl };
}

describe('SseSocket', () => {
  it('asks for the event stream without caching', async () => {
    const { fetchImpl, closed } = await runSocket(new Response(streamOf([]), { status: 200 }));
    await closed;
    const [url, init] = fetchImpl.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://srv/events/stream?ticket=t');
    expect(init.headers).toEqual({ accept: 'text/event-stream' });
    expect(init.cache).toBe('no-store');
    expect(init.signal).toBeInstanceOf(AbortSignal);
  });

  it.each([
    [401, 4401],
    [500, 1006],
    [204, 1006],
  ])('status %s closes with %s', async (status, code) => {
    const { closed, log } = await runSocket(new Response(status === 204 ? null : 'x', { status }));
    expect(await closed).toBe(code);
    expect(log).toEqual([]);
  });

  it('delivers messages, swallows a bye and reports its code at the end', async () => {
    const { closed, log } = await runSocket(
      new Response(streamOf(['data: {"type":"hello"}\n\n', 'data: {"type":"bye","code":4401}\n\n']), { status: 200 }),
    );
    expect(await closed).toBe(4401);
    expect(log).toEqual(['open', 'msg {"type":"hello"}']);
  });

  it('delivers a bye-like text that does not parse, and ends with 1006', async () => {
    const { closed, log } = await runSocket(new Response(streamOf(['data: {"type":"bye",\n\n']), { status: 200 }));
    expect(await closed).toBe(1006);
    expect(log).toEqual(['open', 'msg {"type":"bye",']);
  });

  it('decodes UTF-8 split inside a character', async () => {
    const bytes = new TextEncoder().encode('data: {"e":"👍"}\n\n');
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(bytes.subarray(0, 12));
        c.enqueue(bytes.subarray(12));
        c.close();
      },
    });
    const { closed, log } = await runSocket(new Response(body, { status: 200 }));
    await closed;
    expect(log).toEqual(['open', 'msg {"e":"👍"}']);
  });

  it('close aborts the fetch and suppresses the close report', async () => {
    let signal: AbortSignal | undefined;
    const fetchImpl = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          signal = init.signal ?? undefined;
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        }),
    );
    const sock = new SseSocket('http://srv/s', fetchImpl as unknown as typeof fetch);
    const onclose = vi.fn();
    sock.onclose = onclose;
    sock.close();
    await new Promise((r) => setTimeout(r, 0));
    expect(signal?.aborted).toBe(true);
    expect(onclose).not.toHaveBeenCalled();
  });
});
