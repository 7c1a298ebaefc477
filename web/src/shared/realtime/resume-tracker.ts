import type { BusEvent } from './bus-event';
import { compareCursors, isCursor } from './cursor';

export interface Verdict {
  deliver: boolean;
  resynced: boolean;
  /** Set when the server reported a resume: the number of events it replayed. */
  resumed?: number;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Keeps the highest cursor seen and decides, per frame, what the bus does with it. */
export class ResumeTracker {
  last: string | null = null;

  judge(frame: BusEvent, reconnected: boolean): Verdict {
    switch (frame.type) {
      case 'hello': {
        const rt = frame.rt;
        const resumable = isObject(rt) && rt.v === 1 && rt.resume === true;
        if (!resumable) {
          this.last = null;
          return { deliver: true, resynced: reconnected };
        }
        // The server resumes from the cursor the page sent with its address.
        if (reconnected && this.last !== null) return { deliver: true, resynced: false };
        if (isCursor(rt.cursor)) this.last = rt.cursor;
        return { deliver: true, resynced: reconnected };
      }
      case 'resume.ok': {
        const cursor = frame.cursor;
        if (isCursor(cursor) && (this.last === null || compareCursors(cursor, this.last) > 0)) this.last = cursor;
        return { deliver: false, resynced: false, resumed: typeof frame.replayed === 'number' ? frame.replayed : 0 };
      }
      case 'resume.resync':
        this.last = isCursor(frame.cursor) ? frame.cursor : null;
        return { deliver: false, resynced: true };
      default: {
        const cursor = frame._c;
        if (!isCursor(cursor)) return { deliver: true, resynced: false };
        if (this.last !== null && compareCursors(cursor, this.last) <= 0) return { deliver: false, resynced: false };
        this.last = cursor;
        return { deliver: true, resynced: false };
      }
    }
  }
}
