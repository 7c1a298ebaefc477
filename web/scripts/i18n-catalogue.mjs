// Gathers every English text the page shows: the keyed tables (strings,
// billing, workspace) and every phrase handed to `tx` / `translateText`,
// including the string literals inside the argument (ternaries, plural
// forms). Prints JSON { strings, billing, workspace, tx, dynamic } where
// `dynamic` lists the calls whose phrase comes from a variable, so the
// tables behind them can be checked by hand.
//
//   node scripts/i18n-catalogue.mjs [--out file.json]
import { readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';

const root = new URL('../src/', import.meta.url).pathname;
const PHRASE_CALLS = new Set(['tx', 'translateText']);

function sourceFiles(dir) {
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
  return out;
}

function literalsIn(node, into) {
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
    into.push(node.text);
    return;
  }
  // Skip the second argument of a nested call (values objects etc.) only
  // when it is an object of values; plural-form objects carry phrases.
  ts.forEachChild(node, (child) => literalsIn(child, into));
}

function calleeName(expr) {
  if (ts.isIdentifier(expr)) return expr.text;
  if (ts.isPropertyAccessExpression(expr)) return expr.name.text;
  return '';
}

function tableLiterals(file, name) {
  const text = readFileSync(join(root, file), 'utf8');
  const sf = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const out = {};
  const visit = (node) => {
    if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.name.text === name && node.initializer) {
      let init = node.initializer;
      while (ts.isAsExpression(init) || ts.isSatisfiesExpression?.(init)) init = init.expression;
      if (ts.isObjectLiteralExpression(init)) {
        for (const prop of init.properties) {
          if (!ts.isPropertyAssignment(prop)) continue;
          const key = ts.isIdentifier(prop.name) ? prop.name.text : prop.name.text;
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

const tx = new Map();
const dynamic = [];
for (const path of sourceFiles(root)) {
  const text = readFileSync(path, 'utf8');
  if (!/\b(tx|translateText)\(/.test(text)) continue;
  const sf = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, path.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const rel = relative(root, path);
  const visit = (node) => {
    if (ts.isCallExpression(node) && PHRASE_CALLS.has(calleeName(node.expression))) {
      // tx(phrase, values) or translateText(lang, phrase, values)
      const index = calleeName(node.expression) === 'translateText' && node.arguments.length >= 2 ? 1 : 0;
      const arg = node.arguments[index];
      if (arg) {
        const found = [];
        literalsIn(arg, found);
        for (const phrase of found) if (/[A-Za-z]/.test(phrase)) tx.set(phrase, tx.get(phrase) ?? rel);
        if (found.length === 0) {
          const { line } = sf.getLineAndCharacterOfPosition(node.getStart());
          dynamic.push(`${rel}:${line + 1}: ${arg.getText(sf)}`);
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
}

const catalogue = {
  strings: tableLiterals('shared/i18n/en.ts', 'EN_STRINGS'),
  billing: tableLiterals('shared/i18n/billing-texts.ts', 'EN_BILLING'),
  workspace: tableLiterals('shared/i18n/workspace-texts.ts', 'EN_WORKSPACE'),
  tx: Object.fromEntries([...tx.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))),
  dynamic,
};

const outIndex = process.argv.indexOf('--out');
const json = JSON.stringify(catalogue, null, 1) + '\n';
if (outIndex > 0) writeFileSync(process.argv[outIndex + 1], json);
else process.stdout.write(json);
