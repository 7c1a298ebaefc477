/** The browser's platform text cut to 200 characters, or "". */
export function platformText(): string {
  try {
    const platform = typeof navigator !== 'undefined' ? navigator.platform : '';
    return typeof platform === 'string' ? platform.slice(0, 200) : '';
  } catch {
    return '';
  }
}
