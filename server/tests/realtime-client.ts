import WebSocket from 'ws';
import { decodeWithProtobuf } from './frame-schema.js';

const TYPES: Record<string, string> = {
  hello: 'hello',
  resumeOk: 'resume.ok',
  resumeResync: 'resume.resync',
  ping: 'ping',
  messageNew: 'message.new',
  messageEdited: 'message.edited',
  messageDeleted: 'message.deleted',
  reactionToggled: 'reaction.toggled',
  typing: 'typing',
  presence: 'presence.update',
  conversationRead: 'conversation.read',
  runStarted: 'agent.run.started',
  runFinished: 'agent.run.finished',
};

export type Ev = { type: string; _c?: string; binary: boolean } & Record<string, unknown>;

/** A frame as a test sees it: binary frames read with the independent schema, text frames as JSON. */
export function readFrame(data: Buffer, isBinary: boolean): Ev {
  if (!isBinary) return { ...(JSON.parse(data.toString()) as Ev), binary: false };
  const out = decodeWithProtobuf(new Uint8Array(data));
  const body = out.body as string;
  const cursor = (out.cursor as string | undefined) || undefined;
  if (body === 'generic') {
    const g = out.generic as { json: string };
    const ev = JSON.parse(g.json) as Ev;
    return { ...ev, ...(cursor ? { _c: cursor } : {}), binary: true };
  }
  return { type: TYPES[body]!, ...(out[body] as object), ...(cursor ? { _c: cursor } : {}), binary: true };
}

export class Client {
  readonly events: Ev[] = [];
  closeCode: number | null = null;
  private waiters: (() => void)[] = [];
  readonly closed: Promise<number>;

  constructor(readonly ws: WebSocket) {
    ws.on('message', (data: Buffer, isBinary: boolean) => {
      this.events.push(readFrame(data, isBinary));
      this.wake();
    });
    this.closed = new Promise((resolve) =>
      ws.on('close', (code) => {
        this.closeCode = code;
        this.wake();
        resolve(code);
      }),
    );
  }

  private wake() {
    const w = this.waiters;
    this.waiters = [];
    w.forEach((f) => f());
  }

  /** Waits until `count` events of the type have arrived (pings are ignored unless asked for). */
  async waitFor(type: string, count = 1, timeoutMs = 3000): Promise<Ev[]> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.events.filter((e) => e.type === type);
      if (found.length >= count) return found;
      if (this.closeCode !== null || Date.now() > deadline) throw new Error(`no ${type} (have ${this.events.map((e) => e.type).join(',')}; closed ${this.closeCode})`);
      await new Promise<void>((r) => {
        const t = setTimeout(r, Math.max(1, deadline - Date.now()));
        this.waiters.push(() => {
          clearTimeout(t);
          r();
        });
      });
    }
  }

  /** Events other than pings and presence, in arrival order. */
  logged(): Ev[] {
    return this.events.filter((e) => e.type !== 'ping' && e.type !== 'presence.update' && e.type !== 'agent.runs.snapshot');
  }

  send(obj: unknown) {
    this.ws.send(JSON.stringify(obj));
  }

  close() {
    this.ws.close();
    return this.closed;
  }
}

export function connect(url: string, headers: Record<string, string> = {}): Promise<Client> {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url, { headers });
    const client = new Client(ws);
    ws.once('open', () => resolve(client));
    ws.once('error', reject);
  });
}
