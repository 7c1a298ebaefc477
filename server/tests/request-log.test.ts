import { describe, expect, it } from 'vitest';
import { call, testApp, world } from './helper.js';

describe('the request log', () => {
  it('carries no token, key or payment id that a path holds, nor any query string', async () => {
    const lines: string[] = [];
    const app = await testApp({ logger: true, logStream: { write: (line) => void lines.push(line) } });
    const w = await world(app);
    const invite = (await call(app, w.ada, 'POST', '/api/auth/invite-links', {})).json() as { inviteUrl: string };
    const token = invite.inviteUrl.split('/invite/')[1]!;
    const secrets = [token, 'AvatarKey0123456789', 'cs_checkout_secret', 'ps_portal_secret', 'rc_receipt_secret', 'ticket-in-query'];
    for (const url of [
      `/api/invite/${token}`,
      `/invite/${token}`,
      '/api/avatars/AvatarKey0123456789',
      '/pay/checkout/cs_checkout_secret',
      '/pay/portal/ps_portal_secret',
      '/pay/receipt/rc_receipt_secret',
      '/events?ticket=ticket-in-query',
    ]) {
      await app.inject({ method: 'GET', url });
    }
    const paths = lines.map((l) => (JSON.parse(l) as { req?: { path?: string } }).req?.path).filter((p): p is string => !!p);
    expect(paths).toEqual(
      expect.arrayContaining(['/api/invite/<redacted>', '/invite/<redacted>', '/api/avatars/<redacted>', '/pay/checkout/<redacted>', '/pay/portal/<redacted>', '/pay/receipt/<redacted>', '/events']),
    );
    const leaked = secrets.filter((s) => lines.some((l) => l.includes(s)));
    expect(leaked).toEqual([]);
    // Paths without a secret are logged as they are.
    expect(paths).toContain('/api/auth/invite-links');
  });
});
