// Ids that let the server recognise a retried send of the same message.

export function newClientMessageId(uuid: () => string = () => crypto.randomUUID()): string {
  return 'm_' + uuid().replace(/-/g, '').toLowerCase().slice(0, 30);
}

export class ClientMessageIds {
  private signature: string | null = null;
  private id: string | null = null;

  constructor(private readonly make: () => string = () => newClientMessageId()) {}

  /** The id for this scope, body and attachments: the last one while they are unchanged, else a new one. */
  idFor(scope: string, body: string, attachmentKeys: readonly string[]): string {
    const signature = JSON.stringify([scope, body.trim(), [...attachmentKeys]]);
    if (signature !== this.signature || this.id === null) {
      this.signature = signature;
      this.id = this.make();
    }
    return this.id;
  }

  /** After a successful send the next message gets a new id. */
  forget(): void {
    this.signature = null;
    this.id = null;
  }
}
