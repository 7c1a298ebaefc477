import { hashSecret, newSecret, newUserCode } from '../lib/ids.js';

export interface DeviceFlow {
  deviceCodeHash: string;
  userCode: string;
  provider: string | null;
  status: 'pending' | 'approved' | 'denied';
  userId: string | null;
  proof: string | null;
  expiresAt: number;
}

export interface ProviderFlow {
  id: string;
  provider: string;
  ticketHash: string;
  status: 'pending' | 'approved';
  userId: string | null;
  proofHash: string | null;
  expiresAt: number;
}

export const DEVICE_LIFETIME_SEC = 600;
export const DEVICE_INTERVAL_SEC = 2;
export const PROVIDER_LIFETIME_SEC = 600;

/**
 * Sign-in attempts that finish in a browser: the device flow (approval code
 * shown by the page, approved on the server's page) and the provider flow of
 * the shell (the stand-in provider page hands back a proof in a sign-in link).
 * They live in memory: an attempt outlives no restart, as its page would not either.
 */
export class LoginFlows {
  private readonly devices = new Map<string, DeviceFlow>();
  private readonly providers = new Map<string, ProviderFlow>();

  constructor(private readonly clock: () => number) {}

  private sweep(): void {
    const now = this.clock();
    for (const [k, f] of this.devices) if (f.expiresAt <= now) this.devices.delete(k);
    for (const [k, f] of this.providers) if (f.expiresAt <= now) this.providers.delete(k);
  }

  startDevice(provider: string | null): { deviceCode: string; flow: DeviceFlow } {
    this.sweep();
    const deviceCode = newSecret(32);
    let userCode = newUserCode(8);
    while (this.byUserCode(userCode)) userCode = newUserCode(8);
    const flow: DeviceFlow = {
      deviceCodeHash: hashSecret(deviceCode),
      userCode,
      provider,
      status: 'pending',
      userId: null,
      proof: null,
      expiresAt: this.clock() + DEVICE_LIFETIME_SEC * 1000,
    };
    this.devices.set(flow.deviceCodeHash, flow);
    return { deviceCode, flow };
  }

  byDeviceCode(deviceCode: string): DeviceFlow | 'expired' | null {
    const f = this.devices.get(hashSecret(deviceCode));
    if (!f) return null;
    if (f.expiresAt <= this.clock()) {
      this.devices.delete(f.deviceCodeHash);
      return 'expired';
    }
    return f;
  }

  byUserCode(userCode: string): DeviceFlow | null {
    const code = userCode.trim().toUpperCase();
    for (const f of this.devices.values()) if (f.userCode === code && f.expiresAt > this.clock()) return f;
    return null;
  }

  /** Marks the attempt approved for the user and answers the proof for the sign-in link. */
  approveDevice(flow: DeviceFlow, userId: string): string {
    flow.status = 'approved';
    flow.userId = userId;
    flow.proof = newSecret(32);
    return flow.proof;
  }

  finishDevice(flow: DeviceFlow): void {
    this.devices.delete(flow.deviceCodeHash);
  }

  startProvider(provider: string): { flow: ProviderFlow; ticket: string } {
    this.sweep();
    const ticket = newSecret(32);
    // The id doubles as the user code of the sign-in link: 4 to 32 id characters.
    const flow: ProviderFlow = {
      id: newSecret(12),
      provider,
      ticketHash: hashSecret(ticket),
      status: 'pending',
      userId: null,
      proofHash: null,
      expiresAt: this.clock() + PROVIDER_LIFETIME_SEC * 1000,
    };
    this.providers.set(flow.id, flow);
    return { flow, ticket };
  }

  provider(id: string): ProviderFlow | null {
    const f = this.providers.get(id);
    return f && f.expiresAt > this.clock() ? f : null;
  }

  approveProvider(flow: ProviderFlow, userId: string): string {
    const proof = newSecret(32);
    flow.status = 'approved';
    flow.userId = userId;
    flow.proofHash = hashSecret(proof);
    return proof;
  }

  /** The user of a finished provider attempt; the attempt is used up either way once ticket and proof match. */
  finishProvider(id: string, ticket: string, proof: string): string | 'expired' | null {
    const f = this.providers.get(id);
    if (!f) return null;
    if (f.expiresAt <= this.clock()) {
      this.providers.delete(id);
      return 'expired';
    }
    if (f.ticketHash !== hashSecret(ticket) || f.status !== 'approved' || f.proofHash !== hashSecret(proof)) return null;
    this.providers.delete(id);
    return f.userId;
  }
}
