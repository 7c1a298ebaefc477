// Plain marks of our own drawing for the provider buttons.

export function GoogleMark() {
  return (
    <svg aria-hidden="true" width="16" height="16" viewBox="0 0 16 16">
      <circle cx="8" cy="8" r="6.5" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M8 8h6" stroke="currentColor" strokeWidth="2" />
    </svg>
  );
}

export function GithubMark() {
  return (
    <svg aria-hidden="true" width="16" height="16" viewBox="0 0 16 16">
      <circle cx="8" cy="8" r="7" fill="currentColor" />
      <circle cx="8" cy="7" r="3" fill="var(--color-paper, #fff)" />
    </svg>
  );
}

export function AppleMark() {
  return (
    <svg aria-hidden="true" width="16" height="16" viewBox="0 0 16 16">
      <ellipse cx="8" cy="9.5" rx="5.5" ry="5.5" fill="currentColor" />
      <path d="M8 4c0-2 1.5-3 3-3" stroke="currentColor" strokeWidth="1.5" fill="none" />
    </svg>
  );
}
