// @vitest-environment node
// No English the page shows is written into the markup: JSX text, the
// attributes people read (aria-label, title, placeholder, alt, label), the
// texts given as children or to the browser's dialogs and toasts all go through
// `t`, `tx` / `translateText` or `errorText`. The screens that carry their own
// built-in English and Korean are left out.
import { relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { calleeName, parseSource, SOURCE_ROOT, sourceFiles } from '../../../scripts/i18n-catalogue.mjs';

/** Screens with their own English and Korean texts (the operator console is Korean only and never read here). */
const OWN_TEXTS = [/^features\/admin\//, /^features\/approvals\//, /^features\/learn\//, /^features\/onboarding\/automation-page\.tsx$/];
/** Texts that stay as written in every language: the product's name and codes. */
const KEEP_AS_WRITTEN = new Set(['Tidewren', 'Google Play', 'App Store', 'USD']);
/** An address shown as an example of what to type is a code too. */
const EMAIL = /^[\w.+-]+@[\w-]+(\.[\w-]+)+$/;
const READ_ATTRIBUTES = new Set(['aria-label', 'aria-description', 'title', 'placeholder', 'alt', 'label', 'content']);
const TEXT_CALLS = new Set(['alert', 'confirm', 'prompt', 'showToast']);

/** Whether a text is English someone reads: letters, and not one of the kept names. */
function isEnglish(text: string): boolean {
  const trimmed = text.replace(/\s+/g, ' ').trim();
  return /[A-Za-z]/.test(trimmed) && !KEEP_AS_WRITTEN.has(trimmed) && !EMAIL.test(trimmed);
}

/** The literal texts an expression shows as it stands: the expression itself, the branches of a choice, a template's text. */
function shownLiterals(node: ts.Expression, into: ts.Node[]): void {
  if (ts.isParenthesizedExpression(node) || ts.isAsExpression(node) || ts.isNonNullExpression(node)) return shownLiterals(node.expression, into);
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
    if (isEnglish(node.text)) into.push(node);
  } else if (ts.isTemplateExpression(node)) {
    const parts = [node.head.text, ...node.templateSpans.map((s) => s.literal.text)].join(' ');
    if (isEnglish(parts)) into.push(node);
  } else if (ts.isConditionalExpression(node)) {
    shownLiterals(node.whenTrue, into);
    shownLiterals(node.whenFalse, into);
  } else if (ts.isBinaryExpression(node)) {
    const op = node.operatorToken.kind;
    if (op === ts.SyntaxKind.AmpersandAmpersandToken) shownLiterals(node.right, into);
    if (op === ts.SyntaxKind.BarBarToken || op === ts.SyntaxKind.QuestionQuestionToken || op === ts.SyntaxKind.PlusToken) {
      shownLiterals(node.left, into);
      shownLiterals(node.right, into);
    }
  }
}

/** Every literal English text of one file the page would show untranslated, as "file:line: text". */
function literalEnglish(sf: ts.SourceFile, rel: string): string[] {
  const hits: ts.Node[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isJsxText(node)) {
      if (isEnglish(node.text)) hits.push(node);
    } else if (ts.isJsxExpression(node) && node.expression && (ts.isJsxElement(node.parent) || ts.isJsxFragment(node.parent))) {
      shownLiterals(node.expression, hits);
    } else if (ts.isJsxAttribute(node) && READ_ATTRIBUTES.has(node.name.getText(sf)) && node.initializer) {
      const init = node.initializer;
      if (ts.isStringLiteral(init)) {
        if (isEnglish(init.text)) hits.push(init);
      } else if (ts.isJsxExpression(init) && init.expression) {
        shownLiterals(init.expression, hits);
      }
    } else if (ts.isCallExpression(node) && TEXT_CALLS.has(calleeName(node.expression)) && node.arguments[0]) {
      const callee = node.expression;
      const target = ts.isPropertyAccessExpression(callee) ? callee.expression.getText(sf) : '';
      if (calleeName(callee) === 'showToast' || target === 'window' || target === '') shownLiterals(node.arguments[0], hits);
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return hits.map((n) => {
    const { line } = sf.getLineAndCharacterOfPosition(n.getStart(sf));
    return `${rel}:${line + 1}: ${n.getText(sf).replace(/\s+/g, ' ').trim().slice(0, 80)}`;
  });
}

describe('literal English in the screens', () => {
  it('finds texts in the markup, the read attributes, shown choices and dialogs, and leaves looked-up texts alone', () => {
    const source = [
      'export const A = () => (',
      '  <div title="Close" aria-label={tx(\'Open\')} className="big">',
      '    Hello there',
      "    {busy ? 'Saving…' : tx('Save')}",
      "    {kind === 'admin' ? <b>{t(lang, 'ui.admin')}</b> : null}",
      '    <img alt={`Photo of ${name}`} src="x.png" />',
      '    {count} · 42 ✓',
      '  </div>',
      ');',
      "window.confirm('Delete it?');",
      "showToast(tx('Copied'));",
    ].join('\n');
    expect(literalEnglish(parseSource('probe.tsx', source), 'probe.tsx')).toEqual([
      'probe.tsx:2: "Close"',
      'probe.tsx:3: Hello there',
      "probe.tsx:4: 'Saving…'",
      'probe.tsx:6: `Photo of ${name}`',
      "probe.tsx:10: 'Delete it?'",
    ]);
  });

  it('no screen shows a literal English text', () => {
    const hits: string[] = [];
    for (const path of sourceFiles()) {
      const rel = relative(SOURCE_ROOT, path).split('\\').join('/');
      if (OWN_TEXTS.some((re) => re.test(rel))) continue;
      hits.push(...literalEnglish(parseSource(path), rel));
    }
    expect(hits.join('\n') || 'none').toBe('none');
  });
});
