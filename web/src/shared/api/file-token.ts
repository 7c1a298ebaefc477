import type { FileTokenAnswer } from '../../../../protocol/src/api';
import { api } from './api-client';

export const FILE_TOKEN_MARGIN_MS = 60000;
const RETRY_BASE_MS = 10000;
const RETRY_CAP_MS = 60000;

/** The answer as it arrives: checked before use, since a bad one counts as a failure. */
type Answer = { [K in keyof FileTokenAnswer]?: unknown } | null | undefined;

/**
 * Keeps a short-lived file token for media addresses in token sessions:
 * refreshed a minute before it expires (half-way for short lifetimes), with
 * retries backing off from 10 s to 60 s. A generation counter voids answers
 * and timers that belong to an earlier start.
 */
export class FileTokenManager {
  private token: string | null = null;
  private expiresAt = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  private generation = 0;
  private failures = 0;
  private done = false;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly fetchToken: () => Promise<Answer> = () => api.post<Answer>('/auth/file-token'),
    private readonly now: () => number = Date.now,
  ) {}

  start(): void {
    if (this.running) return;
    this.running = true;
    void this.fetchOnce(this.generation);
  }

  stop(): void {
    this.running = false;
    this.generation++;
    this.token = null;
    this.expiresAt = 0;
    this.failures = 0;
    this.done = false;
    this.clearTimer();
    this.tell();
  }

  current(): string | null {
    return this.token !== null && this.now() < this.expiresAt ? this.token : null;
  }

  settled(): boolean {
    return this.done;
  }

  /** Settles once the running start has its first answer (at once when it has one, or when stopped). */
  whenSettled(): Promise<void> {
    if (this.done || !this.running) return Promise.resolve();
    return new Promise<void>((resolve) => {
      const off = this.subscribe(() => {
        if (!this.done && this.running) return;
        off();
        resolve();
      });
    });
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  }

  private async fetchOnce(generation: number): Promise<void> {
    let answer: Answer;
    let failed = false;
    try {
      answer = await this.fetchToken();
    } catch {
      failed = true;
    }
    if (generation !== this.generation) return;
    const token = answer?.token;
    const seconds = answer?.expiresInSec;
    if (!failed && typeof token === 'string' && token !== '' && typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0) {
      const lifetime = seconds * 1000;
      this.token = token;
      this.expiresAt = this.now() + lifetime;
      this.failures = 0;
      this.done = true;
      this.tell();
      this.schedule(lifetime > 2 * FILE_TOKEN_MARGIN_MS ? lifetime - FILE_TOKEN_MARGIN_MS : lifetime / 2, generation);
      return;
    }
    if (!this.done) {
      this.done = true;
      this.tell();
    }
    this.schedule(Math.min(RETRY_BASE_MS * 2 ** this.failures, RETRY_CAP_MS), generation);
    this.failures++;
  }

  private schedule(ms: number, generation: number): void {
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      if (generation !== this.generation || !this.running) return;
      void this.fetchOnce(generation);
    }, ms);
  }

  private clearTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private tell(): void {
    for (const fn of [...this.listeners]) {
      try {
        fn();
      } catch (err) {
        console.error(err);
      }
    }
  }
}

export const fileToken = new FileTokenManager();
