// A loopback HTTPS server for the updater's tests.
//   node https_server.cjs CERT KEY ROOT REQUEST_LOG
// Serves the files under ROOT; "/slow/..." answers only after 10 s; "/trickle/..." sends one byte every
// 100 ms and never ends; "/none" answers 204; "/moved/REST" redirects (302) to "/REST", "/to-plain/REST"
// to "http://127.0.0.1:PORT/REST" and "/loop" to itself. Each request is appended to REQUEST_LOG as a JSON line. Prints the port it listens on (127.0.0.1, chosen by the system).
'use strict';
const https = require('node:https');
const fs = require('node:fs');
const path = require('node:path');

const [cert, key, root, log] = process.argv.slice(2);

const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  fs.appendFileSync(log, JSON.stringify({ path: req.url, accept: req.headers.accept ?? null }) + '\n');
  const pathname = new URL(req.url, 'https://127.0.0.1').pathname;
  if (pathname.startsWith('/slow/')) {
    setTimeout(() => res.end('{}'), 10000);
    return;
  }
  if (pathname.startsWith('/trickle/')) {
    // One byte every 100 ms, never ending: a download that never stalls and never finishes.
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const timer = setInterval(() => res.write('x'), 100);
    res.on('close', () => clearInterval(timer));
    return;
  }
  if (pathname.startsWith('/moved/') || pathname.startsWith('/to-plain/') || pathname === '/loop') {
    const rest = pathname.slice(pathname.indexOf('/', 1));
    const to =
      pathname === '/loop' ? '/loop'
      : pathname.startsWith('/moved/') ? rest
      : `http://127.0.0.1:${server.address().port}${rest}`;
    res.writeHead(302, { Location: to });
    res.end();
    return;
  }
  if (pathname === '/none') {
    res.writeHead(204);
    res.end();
    return;
  }
  const file = path.join(root, path.normalize(decodeURIComponent(pathname)));
  if (!file.startsWith(root + path.sep)) {
    res.writeHead(404);
    res.end();
    return;
  }
  fs.readFile(file, (error, data) => {
    if (error) {
      res.writeHead(404);
      res.end();
      return;
    }
    const type = file.endsWith('.json') ? 'application/json' : 'application/octet-stream';
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': data.length });
    res.end(data);
  });
});

server.listen(0, '127.0.0.1', () => process.stdout.write(`${server.address().port}\n`));
process.on('SIGTERM', () => process.exit(0));
