// The page header's "Learn" button. The lesson it opens, with every page's lesson texts, loads on the
// first click, not with the page.
import { lazy, Suspense, useRef, useState } from 'react';
import type { GuideKey } from './guides';
import { useLearnTexts } from './learn-texts';

const LearnDialog = lazy(() => import('./learn-dialog').then((m) => ({ default: m.LearnDialog })));

/** The page header's "Learn" button; its lesson opens over the page and gives focus back when it closes. */
export function LearnButton({ page }: { page: GuideKey }) {
  const text = useLearnTexts();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button ref={button} type="button" className="tw-btn learn-button" title={text.buttonTitle} onClick={() => setOpen(true)}>
        {text.button}
      </button>
      {open ? (
        <Suspense fallback={null}>
          <LearnDialog page={page} returnFocus={button} onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}
