import { existsSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import fastifyStatic from '@fastify/static';
import type { FastifyPluginAsync, FastifyReply, FastifyRequest } from 'fastify';
import fp from 'fastify-plugin';

/** A build's file named by its content (under assets/, a hash before the extension): it never changes. */
const HASHED_ASSET = /^assets\/[^/]+-[A-Za-z0-9_-]{8}\.[a-z0-9]+$/;

/**
 * How long a browser may keep a file of the build without asking again: a file named by its content for a
 * year (a new build names its files anew), anything else only until it has asked whether it changed.
 */
function cacheControlFor(pathInBuild: string): string {
  return HASHED_ASSET.test(pathInBuild) ? 'public, max-age=31536000, immutable' : 'no-cache';
}

// A chat server on this machine, as the shell's page may be given one apart from the server of its files.
const LOOPBACK = 'http://127.0.0.1:* http://localhost:*';

/**
 * The content-security policy of the page's documents. The build's scripts are files of this origin (no
 * inline script, no evaluation); styles may be inline (the components set style attributes); the page talks
 * to this server or one on the loopback address, whose files and previews it shows; images may also come
 * from https addresses. No other page may frame it.
 */
export const PAGE_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "font-src 'self' data:",
  `img-src 'self' data: blob: https: ${LOOPBACK}`,
  `media-src 'self' data: blob: https: ${LOOPBACK}`,
  `connect-src 'self' ${LOOPBACK} ws://127.0.0.1:* ws://localhost:*`,
  `frame-src 'self' ${LOOPBACK}`,
  "object-src 'none'",
  "base-uri 'self'",
  "form-action 'self'",
  "frame-ancestors 'none'",
].join('; ');

const isDocument = (pathInBuild: string) => pathInBuild.endsWith('.html');

/**
 * Browser mode: the built page at "/", its routes answered with index.html,
 * and "/admin" with the operator console's own entry when the build has one.
 * API and realtime paths never fall back to the page.
 */
const web: FastifyPluginAsync = async (app) => {
  const dist = app.settings.webDist;
  const hasPage = !!dist && existsSync(join(dist, 'index.html'));
  if (hasPage) {
    await app.register(fastifyStatic, {
      root: dist!,
      wildcard: false,
      index: false,
      serve: true,
      prefix: '/',
      decorateReply: true,
      cacheControl: false,
      setHeaders: (res, path) => {
        const inBuild = relative(dist!, path).split(sep).join('/');
        res.setHeader('cache-control', cacheControlFor(inBuild));
        if (isDocument(inBuild)) res.setHeader('content-security-policy', PAGE_POLICY);
      },
    });
  }
  const adminEntry = dist && existsSync(join(dist, 'admin.html')) ? 'admin.html' : dist && existsSync(join(dist, 'admin', 'index.html')) ? 'admin/index.html' : null;

  app.setNotFoundHandler((req: FastifyRequest, reply: FastifyReply) => {
    const path = req.url.split('?')[0]!;
    const isApi = path === '/api' || path.startsWith('/api/') || path === '/events' || path.startsWith('/events/');
    if (!isApi && hasPage && (req.method === 'GET' || req.method === 'HEAD')) {
      const entry = (path === '/admin' || path.startsWith('/admin/')) && adminEntry ? adminEntry : 'index.html';
      return reply.header('cache-control', 'no-cache').sendFile(entry);
    }
    return reply.status(404).send({ error: 'not_found' });
  });
};

export default fp(web, { name: 'web', dependencies: ['context'] });
