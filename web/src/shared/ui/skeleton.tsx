import './skeleton.css';

export interface SkeletonProps {
  /** A length in pixels, or any CSS length ("60%"). */
  width?: number | string;
  height?: number | string;
  shape?: 'bar' | 'round' | 'pill';
}

/**
 * A grey block standing in for a line of text, an avatar or a field while it loads. It says nothing to
 * assistive technology: the screen around it marks itself busy and hides its stand-ins.
 */
export function Skeleton({ width = '100%', height = 10, shape = 'bar' }: SkeletonProps) {
  return <span className={shape === 'bar' ? 'tw-skel' : `tw-skel ${shape}`} style={{ width, height }} />;
}
