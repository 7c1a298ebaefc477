import type { ShellBridge } from '../../src/host/shell-bridge';

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

/**
 * A shell for unit tests: records every command and listener in order,
 * answers commands from a table (a function answer may return a promise or
 * throw; a missing entry answers null), and emits events to the page.
 */
export class FakeShell implements ShellBridge {
  readonly calls: string[] = [];
  readonly commands: { command: string; args: Record<string, unknown> | undefined }[] = [];
  private readonly handlers = new Map<string, ((payload: unknown) => void)[]>();

  constructor(readonly answers: Record<string, Answer> = {}) {}

  async invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
    this.calls.push(command);
    this.commands.push({ command, args });
    const answer = this.answers[command];
    const value = typeof answer === 'function' ? await (answer as (a: unknown) => unknown)(args) : answer;
    return (value === undefined ? null : value) as T;
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>> {
    this.calls.push('listen ' + event);
    const list = this.handlers.get(event) ?? [];
    list.push(handler);
    this.handlers.set(event, list);
    return async () => {
      this.handlers.set(event, (this.handlers.get(event) ?? []).filter((h) => h !== handler));
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.handlers.get(event) ?? []) handler(payload);
  }
}

export const CONFIG = {
  serverOrigin: 'http://127.0.0.1:8787',
  apiBase: 'http://127.0.0.1:8787/api',
  wsBase: 'ws://127.0.0.1:8787/events',
  version: '0.1.33',
  platform: 'linux',
  updatesEnabled: true,
  systemLocales: ['ko-KR'],
};
