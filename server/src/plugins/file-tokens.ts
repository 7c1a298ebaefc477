import fp from 'fastify-plugin';
import { hashSecret, newSecret } from '../lib/ids.js';
import type { Principal } from '../services/principal.js';

interface FileToken {
  userId: string;
  sessionHash: string;
  expiresAt: number;
}

/** Short-lived tokens (`ft`) that authorise file reads where no header or cookie can be sent. */
export class FileTokens {
  private readonly tokens = new Map<string, FileToken>();

  constructor(
    private readonly lifetimeMs: number,
    private readonly clock: () => number,
  ) {}

  mint(p: Principal): string {
    const now = this.clock();
    if (this.tokens.size > 10_000) for (const [k, t] of this.tokens) if (t.expiresAt <= now) this.tokens.delete(k);
    const token = newSecret(24);
    this.tokens.set(hashSecret(token), { userId: p.user.id, sessionHash: p.sessionHash, expiresAt: now + this.lifetimeMs });
    return token;
  }

  check(token: string): FileToken | null {
    if (token.length > 200) return null;
    const t = this.tokens.get(hashSecret(token));
    if (!t || t.expiresAt <= this.clock()) return null;
    return t;
  }

  revokeSession(sessionHash: string): void {
    for (const [k, t] of this.tokens) if (t.sessionHash === sessionHash) this.tokens.delete(k);
  }
}

declare module 'fastify' {
  interface FastifyInstance {
    fileTokens: FileTokens;
  }
}

export default fp(
  async (app) => {
    app.decorate('fileTokens', new FileTokens(app.settings.fileTokenLifetimeSec * 1000, app.clock));
  },
  { name: 'file-tokens', dependencies: ['context'] },
);
