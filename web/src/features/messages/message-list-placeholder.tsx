import { useTx } from '../../shared/i18n/hooks';
import { Skeleton } from '../../shared/ui/skeleton';
import './message-list-placeholder.css';

/** Author-name widths and text-line widths of the stand-in rows, oldest first: varied as real talk is. */
const ROWS: readonly { name: number; lines: readonly string[] }[] = [
  { name: 96, lines: ['58%'] },
  { name: 120, lines: ['82%', '44%'] },
  { name: 72, lines: ['36%'] },
  { name: 104, lines: ['74%'] },
  { name: 88, lines: ['90%', '62%'] },
  { name: 112, lines: ['48%'] },
  { name: 80, lines: ['66%'] },
  { name: 128, lines: ['86%', '30%'] },
  { name: 92, lines: ['54%'] },
  { name: 76, lines: ['70%'] },
];

export interface MessageListPlaceholderProps {
  /** Says "Loading…" to assistive technology; off where the screen around already says it. */
  announce?: boolean;
}

/**
 * What the message pane shows while a conversation's first page is on its way: rows of a message's
 * size, so the pane is never blank and the conversation's rows take their places without a jump.
 */
export function MessageListPlaceholder({ announce = true }: MessageListPlaceholderProps) {
  const tx = useTx();
  return (
    <div className="msg-list-wrap" aria-busy="true" data-placeholder="messages">
      <div className="msg-skel-list" aria-hidden="true">
        {ROWS.map((row, i) => (
          <div key={i} className="msg-skel-row">
            <div className="msg-skel-gutter">
              <Skeleton width={28} height={28} shape="round" />
            </div>
            <div className="msg-skel-main">
              <div className="msg-skel-line head">
                <Skeleton width={row.name} height={10} />
              </div>
              {row.lines.map((width, j) => (
                <div key={j} className="msg-skel-line">
                  <Skeleton width={width} height={9} />
                </div>
              ))}
            </div>
          </div>
        ))}
      </div>
      {announce ? (
        <div className="tw-sr-only" role="status">
          {tx('Loading…')}
        </div>
      ) : null}
    </div>
  );
}
