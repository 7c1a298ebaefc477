import type { FastifyError } from 'fastify';
import fp from 'fastify-plugin';
import { ApiFailure } from '../lib/errors.js';

/** Every failure leaves as `{"error": code}` with a status outside 200-299. */
export default fp(
  async (app) => {
    app.setErrorHandler((err: FastifyError | ApiFailure, req, reply) => {
      if (err instanceof ApiFailure) {
        return reply.status(err.status).send({ error: err.code, ...err.extra });
      }
      const e = err as FastifyError;
      if (e.validation) return reply.status(400).send({ error: 'validation' });
      if (e.code === 'FST_ERR_CTP_BODY_TOO_LARGE' || e.code === 'FST_REQ_FILE_TOO_LARGE') {
        return reply.status(413).send({ error: 'file_too_large' });
      }
      if (e.code === 'FST_ERR_CTP_INVALID_MEDIA_TYPE' || e.code === 'FST_INVALID_MULTIPART_CONTENT_TYPE') {
        return reply.status(415).send({ error: 'unsupported_media_type' });
      }
      if (e.statusCode && e.statusCode >= 400 && e.statusCode < 500) {
        return reply.status(e.statusCode).send({ error: e.statusCode === 404 ? 'not_found' : 'validation' });
      }
      req.log.error({ err }, 'request failed');
      return reply.status(500).send({ error: 'server_error' });
    });
  },
  { name: 'errors' },
);
