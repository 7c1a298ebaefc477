/** The plain screen shown while the page starts, before the application frame. */
export function BootScreen({ message }: { message: string }) {
  return (
    <main className="tw-boot" aria-busy="true">
      <img className="tw-boot-mark" src="/logo-mark.svg" width={64} height={64} alt="" />
      <p className="brand">Tidewren</p>
      <p className="tw-boot-line" role="status">
        {message}
      </p>
    </main>
  );
}
