// Keyboard shortcuts as the platform writes them: the Command sign on Apple
// systems, "Ctrl+" elsewhere (Linux, Windows).

export interface PlatformFacts {
  userAgent: string;
  platform: string;
}

function currentFacts(): PlatformFacts {
  if (typeof navigator === 'undefined') return { userAgent: '', platform: '' };
  return { userAgent: navigator.userAgent ?? '', platform: navigator.platform ?? '' };
}

/** Whether the page runs on macOS (or another Apple system), where shortcuts use Command. */
export function isApplePlatform(facts: PlatformFacts = currentFacts()): boolean {
  return /mac|iphone|ipad|ipod/i.test(facts.platform) || /macintosh|mac os x|iphone|ipad/i.test(facts.userAgent);
}

/** A Command/Control + key shortcut as this platform labels it: "⌘K" on Apple systems, "Ctrl+K" elsewhere. */
export function shortcutLabel(key: string, facts: PlatformFacts = currentFacts()): string {
  const k = key.toUpperCase();
  return isApplePlatform(facts) ? '⌘' + k : 'Ctrl+' + k;
}
