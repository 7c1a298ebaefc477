import fp from 'fastify-plugin';

/**
 * Request bodies: JSON (an empty body counts as none, so POST "/auth/ws-ticket"
 * from clients that send a JSON content type without a body works) and
 * URL-encoded forms (the server's own pages). Multipart uploads are parsed by
 * the upload route itself.
 */
export default fp(
  async (app) => {
    app.removeContentTypeParser('application/json');
    app.addContentTypeParser('application/json', { parseAs: 'string' }, (_req, body, done) => {
      const text = (body as string).trim();
      if (text === '') return done(null, undefined);
      try {
        done(null, JSON.parse(text));
      } catch {
        done(Object.assign(new Error('invalid JSON'), { statusCode: 400 }), undefined);
      }
    });
    app.addContentTypeParser('application/x-www-form-urlencoded', { parseAs: 'string', bodyLimit: 16 * 1024 }, (_req, body, done) => {
      done(null, Object.fromEntries(new URLSearchParams(body as string)));
    });
  },
  { name: 'body-parsers' },
);
