export interface BrandLockupProps {
  size?: number;
  className?: string;
}

/** The mark and the display name. */
export function BrandLockup({ size = 24, className }: BrandLockupProps) {
  return (
    <span className="tw-brand-lockup">
      <img src={size < 64 ? '/logo-mark-sm.svg' : '/logo-mark.svg'} width={size} height={size} alt="" aria-hidden="true" draggable={false} />
      <span className={className ? `brand ${className}` : 'brand'}>Tidewren</span>
    </span>
  );
}
