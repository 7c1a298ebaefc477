/** What every language's chunk exports, by name and as its default export. */
export interface LocaleChunk {
  /** Keyed texts beyond the ones compiled into the application. */
  strings: Record<string, string>;
  billing: Record<string, string>;
  workspace: Record<string, string>;
  /** Translations of English phrases (`translateText`). */
  tx: Record<string, string>;
}
