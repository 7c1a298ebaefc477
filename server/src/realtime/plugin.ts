import type { Socket } from 'node:net';
import websocket from '@fastify/websocket';
import type { FastifyInstance, FastifyRequest } from 'fastify';
import fp from 'fastify-plugin';
import type { WebSocket } from 'ws';
import type { AnyRealtimeEvent as RealtimeEvent } from '@tidewren/protocol/src/events.js';
import { hashSecret, newSecret } from '../lib/ids.js';
import { originAllowed } from '../lib/origin.js';
import { memberConversationIds } from '../services/access.js';
import { findPrincipal, memberOf, type Principal } from '../services/principal.js';
import { ApiFailure } from '../lib/errors.js';
import { Hub, type ConnectionIdentity, type Transport, type WireFormat } from './hub.js';

declare module 'fastify' {
  interface FastifyInstance {
    /** The publisher: routes publish here after their commit and never touch sockets. */
    hub: Hub;
    tickets: TicketStore;
    /** Extra events each new connection gets after its hello (for example the running agent runs). */
    realtimeGreetings: ((who: ConnectionIdentity) => RealtimeEvent[])[];
  }
}

interface Ticket {
  sessionHash: string;
  expiresAt: number;
}

/** One-time tickets that let a token session open the realtime channel. */
export class TicketStore {
  private readonly tickets = new Map<string, Ticket>();

  constructor(
    private readonly lifetimeMs: number,
    private readonly clock: () => number,
  ) {}

  mint(p: Principal): string {
    const now = this.clock();
    if (this.tickets.size > 10_000) {
      for (const [k, t] of this.tickets) if (t.expiresAt <= now) this.tickets.delete(k);
    }
    const ticket = newSecret(24);
    this.tickets.set(hashSecret(ticket), { sessionHash: p.sessionHash, expiresAt: now + this.lifetimeMs });
    return ticket;
  }

  /** The session a ticket was minted for; a ticket works once and only until it expires. */
  redeem(ticket: string): string | null {
    const key = hashSecret(ticket);
    const t = this.tickets.get(key);
    if (!t) return null;
    this.tickets.delete(key);
    return t.expiresAt > this.clock() ? t.sessionHash : null;
  }
}

/**
 * The epoch grows at every start: a counter kept in the database file, or the
 * start time for an in-memory database, which starts empty every time anyway.
 */
function nextEpoch(app: FastifyInstance): number {
  if (app.settings.epoch !== null) return app.settings.epoch;
  if (app.settings.dbPath === ':memory:') return Date.now();
  const row = app.db.prepare("SELECT value FROM meta WHERE key = 'epoch'").pluck().get() as string | undefined;
  const epoch = Math.max(Number(row ?? 0) + 1, 1);
  app.db.prepare("INSERT INTO meta (key, value) VALUES ('epoch', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value").run(String(epoch));
  return epoch;
}

function identify(app: FastifyInstance, req: FastifyRequest): ConnectionIdentity | null {
  const query = req.query as Record<string, unknown>;
  const now = app.clock();
  let principal: Principal | null = null;
  if (typeof query.ticket === 'string') {
    const sessionHash = app.tickets.redeem(query.ticket);
    if (!sessionHash) return null;
    const row = app.db
      .prepare('SELECT u.* FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?')
      .get(sessionHash, now) as Principal['user'] | undefined;
    if (!row) return null;
    principal = { user: row, sessionHash, via: 'bearer' };
  } else {
    // A cookie session opens the channel only from an allowed page origin, so a
    // foreign site cannot ride the visitor's cookie into the channel.
    if (req.headers.origin !== undefined && !originAllowed(req, app.settings.allowedOrigins)) return null;
    const p = findPrincipal(app.db, req, now);
    if (!p || p === 'invalid' || p.via !== 'cookie') return null;
    principal = p;
  }
  try {
    const m = memberOf(app.db, principal);
    return { memberId: m.member.id, userId: principal.user.id, workspaceId: m.workspaceId, sessionHash: principal.sessionHash };
  } catch (err) {
    if (err instanceof ApiFailure) {
      return { memberId: '', userId: principal.user.id, workspaceId: '', sessionHash: principal.sessionHash };
    }
    throw err;
  }
}

/** How long a reader that stopped reading keeps its connection, and what was queued for it, before it is cut off. */
const CLOSE_GRACE_MS = 120_000;

/**
 * Closes a WebSocket after the frames already queued for it. The WebSocket
 * library allows its closing handshake 30 s and then cuts the socket with
 * whatever is still queued, so a reader closed for not reading, which reads
 * again later than that, lost the end of its frames and saw an abnormal close
 * instead of the code. While the queue waits for the reader, the close waits
 * with it, at most `CLOSE_GRACE_MS`.
 */
function closeAfterQueued(socket: WebSocket, raw: Socket, code: number, reason: string): void {
  if (!raw.writableNeedDrain) {
    socket.close(code, reason);
    return;
  }
  const cut = setTimeout(() => socket.terminate(), CLOSE_GRACE_MS);
  cut.unref();
  const drained = () => {
    clearTimeout(cut);
    socket.close(code, reason);
  };
  raw.once('drain', drained);
  socket.once('close', () => {
    clearTimeout(cut);
    raw.off('drain', drained);
  });
}

function cursorParam(req: FastifyRequest): string | null {
  const c = (req.query as Record<string, unknown>).cursor;
  return typeof c === 'string' ? c : null;
}

function formatOf(app: FastifyInstance, req: FastifyRequest): WireFormat {
  // Tests can pick the wire form per connection; a normal start uses the configured one.
  const f = (req.query as Record<string, unknown>).format;
  if (app.settings.testMode && (f === 'json' || f === 'generic' || f === 'mixed')) return f;
  return app.hub.format;
}

/** The realtime channel: "/events" over WebSocket and "/events/stream" as server-sent events. */
export default fp(
  async (app) => {
    const hub = new Hub({
      epoch: nextEpoch(app),
      logSize: app.settings.eventLogSize,
      pingIntervalMs: app.settings.pingIntervalMs,
      format: app.settings.realtimeFormat,
      maxBacklogBytes: app.settings.realtimeMaxBacklogBytes,
    });
    hub.onPresence = (memberId, workspaceId, online) => {
      if (!memberId) return;
      hub.publish({ type: 'presence.update', memberId, status: online ? 'online' : 'offline' }, { workspaceId }, { ephemeral: true });
    };
    app.decorate('hub', hub);
    app.decorate('tickets', new TicketStore(app.settings.ticketLifetimeMs, app.clock));
    app.decorate('realtimeGreetings', [
      // Who is online already: people with an open connection, and the workspace's agents.
      (who: ConnectionIdentity): RealtimeEvent[] => {
        if (!who.workspaceId) return [];
        const agents = app.db
          .prepare("SELECT id FROM members WHERE workspace_id = ? AND kind = 'agent' AND removed_at IS NULL")
          .pluck()
          .all(who.workspaceId) as string[];
        const online = new Set([...hub.onlineMembers(who.workspaceId), ...agents, who.memberId]);
        return [...online].map((memberId) => ({ type: 'presence.update', memberId, status: 'online' }) as RealtimeEvent);
      },
    ]);
    app.addHook('preClose', async () => hub.shutdown(1001));

    const greet = (who: ConnectionIdentity): RealtimeEvent[] => app.realtimeGreetings.flatMap((g) => g(who));
    const subscriptionsOf = (who: ConnectionIdentity) => (who.memberId ? memberConversationIds(app.db, who.memberId) : []);

    await app.register(websocket, { options: { maxPayload: 64 * 1024 } });

    app.get('/events', { websocket: true }, (socket, req) => {
      let who: ConnectionIdentity | null;
      try {
        who = identify(app, req);
      } catch (err) {
        req.log.error({ err }, 'realtime connection failed');
        socket.close(1011, 'server error');
        return;
      }
      if (!who) {
        // Refused after the upgrade, so the page sees 4401 and stops retrying.
        socket.close(4401, 'unauthorized');
        return;
      }
      const transport: Transport = {
        kind: 'ws',
        sendBinary: (frame) => socket.send(frame, { binary: true }),
        sendText: (text) => socket.send(text, { binary: false }),
        close: (code, reason) => closeAfterQueued(socket, req.raw.socket, code, reason),
        buffered: () => socket.bufferedAmount,
        onDrain: (listener) => void req.raw.socket.on('drain', listener),
      };
      const conn = hub.attach(who, transport, subscriptionsOf(who), cursorParam(req), greet(who), formatOf(app, req));
      socket.on('message', (data, isBinary) => {
        if (isBinary) return;
        let msg: unknown;
        try {
          msg = JSON.parse(data.toString());
        } catch {
          return;
        }
        if (!msg || typeof msg !== 'object') return;
        const { type, conversationId } = msg as { type?: unknown; conversationId?: unknown };
        if (type !== 'subscribe' || typeof conversationId !== 'string' || conversationId.length > 64) return;
        if (conn.subscriptions.has(conversationId) || !who.memberId) return;
        const ok = app.db
          .prepare(
            `SELECT 1 FROM conversation_members cm JOIN conversations c ON c.id = cm.conversation_id
              WHERE cm.conversation_id = ? AND cm.member_id = ? AND c.workspace_id = ?`,
          )
          .get(conversationId, who.memberId, who.workspaceId);
        if (ok) conn.subscriptions.add(conversationId);
      });
      socket.on('close', () => hub.detach(conn));
      socket.on('error', () => hub.detach(conn));
    });

    app.get('/events/stream', async (req, reply) => {
      const who = identify(app, req);
      if (!who) return reply.status(401).send({ error: 'unauthenticated' });
      reply.hijack();
      const raw = reply.raw;
      const headers: Record<string, string | string[] | number> = {};
      for (const [k, v] of Object.entries(reply.getHeaders())) if (v !== undefined) headers[k] = v as string;
      raw.writeHead(200, {
        ...headers,
        'content-type': 'text/event-stream; charset=utf-8',
        'cache-control': 'no-cache, no-transform',
        'x-accel-buffering': 'no',
        connection: 'keep-alive',
      });
      raw.flushHeaders();
      const transport: Transport = {
        kind: 'sse',
        sendBinary: () => undefined,
        sendText: (text) => {
          raw.write(`data: ${text}\n\n`);
        },
        close: (code) => {
          raw.write(`data: {"type":"bye","code":${code}}\n\n`);
          raw.end();
        },
        buffered: () => raw.writableLength,
        onDrain: (listener) => void raw.on('drain', listener),
      };
      const conn = hub.attach(who, transport, subscriptionsOf(who), cursorParam(req), greet(who));
      req.raw.on('close', () => hub.detach(conn));
    });
  },
  { name: 'realtime', dependencies: ['db', 'context'] },
);
