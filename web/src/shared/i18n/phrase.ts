// Marks for English phrases that are defined in one place and translated in
// another (`tx(stage.title)`, `translateText(lang, TABLE[code])`). Both answer
// their argument unchanged; they exist so the catalogue of texts
// (scripts/i18n-catalogue.mjs) finds the phrases by their call, and every
// language's phrase table can be checked for them.

/** An English phrase looked up later through `tx` / `translateText`. */
export function phrase<T extends string>(english: T): T {
  return english;
}

/** A table whose values are English phrases looked up later through `tx` / `translateText`; its keys are codes. */
export function phraseTable<T extends Readonly<Record<string, string>>>(table: T): T {
  return table;
}
