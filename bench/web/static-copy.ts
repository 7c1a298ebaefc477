// The open benches' static reference: the page as it stands with only the visible rows in its list, without
// scripts, served by the server like the app (bench/web/conversation.ts, bench/web/webkit-profile.ts).

/** Runs a function in the page of the engine measured and answers its result (the function's source goes to the page). */
export type Evaluate = <A, R>(fn: (arg: A) => R | Promise<R>, arg: A) => Promise<Awaited<R>>;

/** The document as it stands with only the visible rows in the list, without scripts: the static reference. */
export async function staticCopy(evaluate: Evaluate): Promise<string> {
  return evaluate(() => {
    const doc = document.documentElement.cloneNode(true) as HTMLElement;
    for (const s of doc.querySelectorAll('script, link[rel="modulepreload"]')) s.remove();
    const live = document.querySelector('[role="log"]') as HTMLElement;
    const box = live.getBoundingClientRect();
    const copy = doc.querySelector('[role="log"]') as HTMLElement;
    const visible = [...live.querySelectorAll('[data-index]')].map((row) => {
      const r = row.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom;
    });
    const rows = [...copy.querySelectorAll('[data-index]')];
    rows.forEach((row, i) => {
      if (!visible[i]) row.remove();
    });
    // The rows keep their place at the foot of the list, as in the live page.
    const holder = rows[0]?.parentElement;
    if (holder) holder.removeAttribute('style');
    for (const row of copy.querySelectorAll('[data-index]')) (row as HTMLElement).style.cssText = 'position:relative';
    copy.setAttribute('style', 'display:flex;flex-direction:column;justify-content:flex-end');
    return '<!doctype html>' + doc.outerHTML;
  }, null);
}
