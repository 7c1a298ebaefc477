import { Skeleton } from '../../shared/ui/skeleton';
import './sidebar-rows-placeholder.css';

const WIDTHS = ['62%', '48%', '74%', '56%', '40%', '68%'];

/** Stand-ins for the sidebar's entries (the height of one entry each) while the list they come from loads. */
export function SidebarRowsPlaceholder({ count }: { count: number }) {
  return (
    <div className="side-skel" aria-hidden="true">
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="side-skel-row">
          <Skeleton width={WIDTHS[i % WIDTHS.length]} height={10} />
        </div>
      ))}
    </div>
  );
}
