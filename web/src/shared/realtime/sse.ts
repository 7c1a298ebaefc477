import type { SocketLike } from './socket';

/** Splits a server-sent event stream, pushed in text chunks of any size, into message texts. */
export class SseLineParser {
  private buffer = '';
  private started = false;
  private data: string[] = [];

  push(chunk: string): string[] {
    if (!this.started) {
      if (chunk === '') return [];
      this.started = true;
      if (chunk.charCodeAt(0) === 0xfeff) chunk = chunk.slice(1);
    }
    const buf = this.buffer + chunk;
    const out: string[] = [];
    let start = 0;
    for (let i = 0; i < buf.length; i++) {
      const c = buf.charCodeAt(i);
      if (c === 10) {
        this.line(buf.slice(start, i), out);
        start = i + 1;
      } else if (c === 13) {
        // A CR at the end of what has arrived may be the first half of CR LF.
        if (i + 1 >= buf.length) break;
        this.line(buf.slice(start, i), out);
        if (buf.charCodeAt(i + 1) === 10) i++;
        start = i + 1;
      }
    }
    this.buffer = buf.slice(start);
    return out;
  }

  private line(line: string, out: string[]): void {
    if (line === '') {
      if (this.data.length > 0) out.push(this.data.join('\n'));
      this.data = [];
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    if (field !== 'data') return;
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    this.data.push(value);
  }
}

const BYE = '{"type":"bye"';

/**
 * A WebSocket-like object over a streaming fetch of the server's event
 * stream. Messages arrive as text frames; `send` does nothing (the stream is
 * one-way). A status 401 closes with 4401, any other failure with 1006, and a
 * "bye" message sets the code reported when the stream ends.
 */
export class SseSocket implements SocketLike {
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onclose: SocketLike['onclose'] = null;
  onerror: SocketLike['onerror'] = null;
  private readonly controller = new AbortController();
  private code = 1006;
  private closed = false;
  private ended = false;

  constructor(url: string, fetchImpl: typeof fetch = (...args) => fetch(...args)) {
    void this.run(url, fetchImpl);
  }

  private async run(url: string, fetchImpl: typeof fetch): Promise<void> {
    try {
      const res = await fetchImpl(url, {
        headers: { accept: 'text/event-stream' },
        cache: 'no-store',
        signal: this.controller.signal,
      });
      if (res.status !== 200 || !res.body) {
        this.code = res.status === 401 ? 4401 : 1006;
        this.finish();
        return;
      }
      if (!this.closed) this.onopen?.();
      const reader = res.body.getReader();
      const decoder = new TextDecoder('utf-8');
      const parser = new SseLineParser();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        for (const message of parser.push(decoder.decode(value, { stream: true }))) this.deliver(message);
      }
      for (const message of parser.push(decoder.decode())) this.deliver(message);
    } catch {
      // A failed or aborted stream ends like any other.
    }
    this.finish();
  }

  private deliver(text: string): void {
    if (this.closed) return;
    if (text.startsWith(BYE)) {
      let bye: unknown;
      try {
        bye = JSON.parse(text);
      } catch {
        bye = undefined;
      }
      if (bye !== undefined) {
        const code = (bye as { code?: unknown } | null)?.code;
        if (typeof code === 'number') this.code = code;
        return;
      }
    }
    this.onmessage?.({ data: text });
  }

  private finish(): void {
    if (this.ended) return;
    this.ended = true;
    if (!this.closed) this.onclose?.({ code: this.code });
  }

  send(): void {}

  close(): void {
    this.closed = true;
    this.controller.abort();
  }
}
