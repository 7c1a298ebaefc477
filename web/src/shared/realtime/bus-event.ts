/**
 * One realtime event as listeners receive it: a text `type`, the event's own
 * members and, when its frame carried one, the resume cursor `_c`. The shapes
 * of the known kinds are the protocol's event types.
 */
export interface BusEvent {
  type: string;
  _c?: string;
  [member: string]: unknown;
}

/** A parsed JSON frame is an event only when it is an object with a text `type`. */
export function isBusEvent(value: unknown): value is BusEvent {
  return (
    value !== null &&
    typeof value === 'object' &&
    !Array.isArray(value) &&
    typeof (value as { type?: unknown }).type === 'string'
  );
}
