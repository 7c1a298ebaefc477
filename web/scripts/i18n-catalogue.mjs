// Gathers every English text the page shows: the keyed tables (strings,
// billing, workspace), every phrase handed to `tx` / `translateText`
// (including the string literals inside the argument: ternaries, plural
// forms) and every phrase marked where it is defined, away from its lookup:
// `phrase('Backlog')` and the values of `phraseTable({ code: 'Sentence.' })`.
// Prints JSON { strings, billing, workspace, tx, dynamic, counted, countedForms } where `dynamic`
// lists the lookups whose phrase comes from a variable, so the tables behind
// them can be checked for their marks, `counted` the forms of counted
// sentences (each language words those of the plural categories it uses) and
// `countedForms` their English one and other forms.
//
//   node scripts/i18n-catalogue.mjs [--out file.json]
//
// The same extraction is importable (`collectCatalogue`), so the check of the
// dictionaries reads the catalogue exactly as the translators do.
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

export const SOURCE_ROOT = fileURLToPath(new URL('../src/', import.meta.url));
// `txRich` is the name the screens give `useTxRich()`'s lookup.
const PHRASE_CALLS = new Set(['tx', 'txRich', 'translateText']);
const PHRASE_MARK = 'phrase';
const PHRASE_TABLE_MARK = 'phraseTable';
// `countedPhrase(lang, n, { one, other })`: the forms of a counted sentence, and the other form marked with each
// plural category English lacks, which the languages that use the category translate.
const COUNTED_CALL = 'countedPhrase';
const EXTRA_CATEGORIES = ['zero', 'two', 'few', 'many'];
export const CATEGORY_END = '\u0004';
// The lookup functions themselves pass their argument on; they are no table to check.
const MACHINERY = /^shared\/i18n\//;

/** The page's source files the catalogue reads: no tests, no chunks, not the operator console (Korean only). */
export function sourceFiles(dir = SOURCE_ROOT) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name === 'locales' || name === 'admin') continue;
      out.push(...sourceFiles(path));
    } else if (/\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith('.d.ts')) {
      out.push(path);
    }
  }
  return out.sort();
}

export function parseSource(path, text = readFileSync(path, 'utf8')) {
  return ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, path.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
}

function literalsIn(node, into) {
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
    into.push(node.text);
    return;
  }
  ts.forEachChild(node, (child) => literalsIn(child, into));
}

export function calleeName(expr) {
  if (ts.isIdentifier(expr)) return expr.text;
  if (ts.isPropertyAccessExpression(expr)) return expr.name.text;
  return '';
}

function unwrap(node) {
  let out = node;
  while (ts.isAsExpression(out) || ts.isSatisfiesExpression(out) || ts.isParenthesizedExpression(out)) out = out.expression;
  return out;
}

function tableLiterals(root, file, name) {
  const sf = parseSource(join(root, file));
  const out = {};
  const visit = (node) => {
    if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.name.text === name && node.initializer) {
      const init = unwrap(node.initializer);
      if (ts.isObjectLiteralExpression(init)) {
        for (const prop of init.properties) {
          if (!ts.isPropertyAssignment(prop)) continue;
          const key = prop.name.text;
          const value = prop.initializer;
          if (ts.isStringLiteral(value) || ts.isNoSubstitutionTemplateLiteral(value)) out[key] = value.text;
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return out;
}

/** The phrases one source file hands to the lookups or marks, and its lookups of a variable. */
export function phrasesOf(sf, rel) {
  const phrases = [];
  const dynamic = [];
  const counted = [];
  const countedForms = [];
  const add = (node) => {
    const found = [];
    literalsIn(node, found);
    phrases.push(...found.filter((p) => /[A-Za-z]/.test(p)));
    return found.length;
  };
  const visit = (node) => {
    if (ts.isCallExpression(node)) {
      const name = calleeName(node.expression);
      if (PHRASE_CALLS.has(name)) {
        // tx(phrase, values) or translateText(lang, phrase, values)
        const arg = node.arguments[name === 'translateText' && node.arguments.length >= 2 ? 1 : 0];
        // An English lookup (`translateText('en', …)`) only fills placeholders: nothing to translate behind it.
        const english = name === 'translateText' && node.arguments[0]?.getText(sf) === "'en'";
        if (arg && add(arg) === 0 && !MACHINERY.test(rel) && !english) {
          const { line } = sf.getLineAndCharacterOfPosition(node.getStart());
          dynamic.push(`${rel}:${line + 1}: ${arg.getText(sf)}`);
        }
      }
      if (name === COUNTED_CALL && node.arguments[2]) {
        const forms = unwrap(node.arguments[2]);
        const these = [];
        const pair = {};
        if (ts.isObjectLiteralExpression(forms)) {
          for (const prop of forms.properties) {
            if (!ts.isPropertyAssignment(prop) || !(ts.isStringLiteral(prop.initializer) || ts.isNoSubstitutionTemplateLiteral(prop.initializer))) continue;
            const form = prop.initializer.text;
            const name = prop.name.getText(sf);
            pair[name] = form;
            these.push(form);
            if (name === 'other') for (const category of EXTRA_CATEGORIES) these.push(category + CATEGORY_END + form);
          }
        }
        if (pair.one && pair.other) countedForms.push({ one: pair.one, other: pair.other });
        phrases.push(...these);
        counted.push(...these);
      } else if (name === PHRASE_MARK && node.arguments[0]) {
        add(node.arguments[0]);
      } else if (name === PHRASE_TABLE_MARK && node.arguments[0]) {
        const table = unwrap(node.arguments[0]);
        if (ts.isObjectLiteralExpression(table)) {
          for (const prop of table.properties) if (ts.isPropertyAssignment(prop)) add(prop.initializer);
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return { phrases, dynamic, counted, countedForms };
}

/** Every English text of the page: { strings, billing, workspace, tx, dynamic }. */
export function collectCatalogue(root = SOURCE_ROOT) {
  const tx = new Map();
  const dynamic = [];
  const counted = new Set();
  const countedForms = new Map();
  for (const path of sourceFiles(root)) {
    const text = readFileSync(path, 'utf8');
    if (!/\b(tx|txRich|translateText|phrase|phraseTable|countedPhrase)\(/.test(text)) continue;
    const rel = relative(root, path).split('\\').join('/');
    const found = phrasesOf(parseSource(path, text), rel);
    for (const p of found.phrases) if (!tx.has(p)) tx.set(p, rel);
    dynamic.push(...found.dynamic);
    for (const p of found.counted) counted.add(p);
    for (const f of found.countedForms) countedForms.set(f.other, f);
  }
  return {
    strings: tableLiterals(root, 'shared/i18n/en.ts', 'EN_STRINGS'),
    billing: tableLiterals(root, 'shared/i18n/billing-texts.ts', 'EN_BILLING'),
    workspace: tableLiterals(root, 'shared/i18n/workspace-texts.ts', 'EN_WORKSPACE'),
    tx: Object.fromEntries([...tx.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))),
    dynamic,
    counted: [...counted].sort(),
    countedForms: [...countedForms.values()],
  };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const json = JSON.stringify(collectCatalogue(), null, 1) + '\n';
  const outIndex = process.argv.indexOf('--out');
  if (outIndex > 0) writeFileSync(process.argv[outIndex + 1], json);
  else process.stdout.write(json);
}
