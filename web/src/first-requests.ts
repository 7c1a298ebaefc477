// The page's first module: it starts the first screen's requests (see app/first-screen.ts) before the
// page's other own modules run (the libraries' chunks it shares with them are evaluated first).
import { normaliseDocumentPath } from './app/document-path';
import { startFirstScreenEarly } from './app/first-screen';
import { isShellHost } from './host/is-shell-host';

normaliseDocumentPath();
startFirstScreenEarly(isShellHost(), location.pathname);
