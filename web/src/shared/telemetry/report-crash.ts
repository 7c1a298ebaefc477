/** One report of a failure in the page. */
export interface CrashReport {
  type: string;
  name: string;
  message: string;
  stack: string;
}

type Sink = (report: CrashReport) => void;

let sink: Sink | null = null;

/**
 * Where reports go: the crash reporter installs itself here. Until one is
 * installed a report is written to the console, so nothing is lost silently.
 */
export function setCrashSink(next: Sink | null): void {
  sink = next;
}

export function reportCrash(report: CrashReport): void {
  if (sink) {
    sink(report);
    return;
  }
  console.error(`[crash] ${report.type} ${report.name}: ${report.message}`);
}
