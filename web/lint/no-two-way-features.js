// A lint rule: two features never import each other. A feature may use another through its public entry,
// but when both lean on each other neither can be read, tested or moved alone: the piece they share belongs
// in shared/ or in one of the two. Import cycles are caught elsewhere; this catches the pair whose files do
// not form a cycle (one file of each feature importing the other's entry). Tests are left out on both sides:
// like the app, a test may put several features together.
import fs from 'node:fs';
import path from 'node:path';

const SOURCE = /\.(ts|tsx)$/;
const TEST = /\.test\.(ts|tsx)$/;
// Every module a file names: import ... from, export ... from, a bare import and import().
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"]([^'"]+)['"]/g;

/** The features folder and the feature's name of a file inside src/features/<name>/, or null. */
function featureOf(file) {
  const match = /^(.*[\\/]src[\\/]features)[\\/]([^\\/]+)[\\/]/.exec(file);
  return match ? { root: match[1], name: match[2] } : null;
}

/** The feature a relative import from `fromFile` lands in, or null outside the features folder. */
function targetFeature(root, fromFile, specifier) {
  if (!specifier.startsWith('.')) return null;
  const relative = path.relative(root, path.resolve(path.dirname(fromFile), specifier));
  if (relative === '' || relative.startsWith('..') || path.isAbsolute(relative)) return null;
  return relative.split(path.sep)[0];
}

function sourceFiles(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...sourceFiles(full));
    else if (SOURCE.test(entry.name) && !TEST.test(entry.name)) found.push(full);
  }
  return found;
}

/** The features that the files of one feature import, each with the first file that does. */
function featuresImportedBy(root, name) {
  const imported = new Map();
  const dir = path.join(root, name);
  if (!fs.existsSync(dir)) return imported;
  for (const file of sourceFiles(dir)) {
    for (const [, specifier] of fs.readFileSync(file, 'utf8').matchAll(SPECIFIER)) {
      const other = targetFeature(root, file, specifier);
      if (other && other !== name && !imported.has(other)) imported.set(other, path.relative(root, file));
    }
  }
  return imported;
}

export default {
  meta: {
    type: 'problem',
    docs: { description: 'two features must not import each other' },
    schema: [],
    messages: {
      twoWay:
        "Features '{{ from }}' and '{{ to }}' import each other ({{ back }} imports '{{ from }}'): move what they share to shared/ or into one of them (see web/README.md, \"Layout\")",
    },
  },
  create(context) {
    const own = featureOf(context.filename);
    if (!own || TEST.test(context.filename)) return {};
    // One scan per imported feature and linted file: the other feature's files as they are on disk now.
    const scanned = new Map();
    const check = (node) => {
      const specifier = node.source && typeof node.source.value === 'string' ? node.source.value : null;
      if (!specifier) return;
      const other = targetFeature(own.root, context.filename, specifier);
      if (!other || other === own.name) return;
      if (!scanned.has(other)) scanned.set(other, featuresImportedBy(own.root, other));
      const back = scanned.get(other).get(own.name);
      if (back) context.report({ node: node.source, messageId: 'twoWay', data: { from: own.name, to: other, back: back.split(path.sep).join('/') } });
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};
