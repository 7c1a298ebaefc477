// Types of the catalogue script, for the checks that import it.
import type ts from 'typescript';

export interface Catalogue {
  strings: Record<string, string>;
  billing: Record<string, string>;
  workspace: Record<string, string>;
  /** Each English phrase with the source file (under src/) it was first found in. */
  tx: Record<string, string>;
  dynamic: string[];
  /** The forms of counted sentences, with the other form marked by each plural category English lacks. */
  counted: string[];
  /** The English one and other forms of each counted sentence. */
  countedForms: { one: string; other: string }[];
}

export const SOURCE_ROOT: string;
export function sourceFiles(dir?: string): string[];
export function parseSource(path: string, text?: string): ts.SourceFile;
export const CATEGORY_END: string;
export function calleeName(expr: ts.Expression): string;
export function phrasesOf(sf: ts.SourceFile, rel: string): { phrases: string[]; dynamic: string[]; counted: string[]; countedForms: { one: string; other: string }[] };
export function collectCatalogue(root?: string): Catalogue;
