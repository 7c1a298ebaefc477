import type { FastifyError, FastifyRequest, FastifySchema, FastifySchemaValidationError } from 'fastify';
import fp from 'fastify-plugin';
import { ApiFailure } from '../lib/errors.js';

declare module 'fastify' {
  interface FastifyContextConfig {
    /**
     * Fields whose schema failure answers a code of the route's own
     * (`{"error": code}`) instead of `{"error": "validation", "detail": field}`.
     */
    invalidCodes?: Record<string, string>;
  }
}

type SchemaPart = 'body' | 'querystring' | 'params' | 'headers';

/** Property names of a schema in their declared order (every branch's, for a union). */
function fieldOrder(schema: unknown): string[] {
  if (!schema || typeof schema !== 'object') return [];
  const s = schema as { properties?: Record<string, unknown>; anyOf?: unknown[] };
  const own = s.properties ? Object.keys(s.properties) : [];
  return [...new Set([...own, ...(s.anyOf ?? []).flatMap(fieldOrder)])];
}

/** The field an error is about: the first step of its path, the missing property, or the part itself. */
function fieldOf(e: FastifySchemaValidationError, part: SchemaPart): string {
  const step = e.instancePath.split('/')[1];
  if (step) return step.replace(/~1/g, '/').replace(/~0/g, '~');
  const missing = (e.params as { missingProperty?: unknown }).missingProperty;
  if (e.keyword === 'required' && typeof missing === 'string') return missing;
  return part === 'querystring' ? 'query' : part;
}

/**
 * In a union whose branches are told apart by a constant (`kind: "dm"` or
 * `kind: "channel"`), the branches whose constant does not match say nothing
 * about the input, as long as one branch's does.
 */
function withoutOtherBranches(errors: FastifySchemaValidationError[]): FastifySchemaValidationError[] {
  const branchOf = (path: string) => /^(#(?:\/anyOf\/\d+)+)\//.exec(path)?.[1] ?? null;
  const failed = new Set<string>();
  for (const e of errors) {
    const m = /^(#(?:\/anyOf\/\d+)+)\/properties\/[^/]+\/const$/.exec(e.schemaPath);
    if (e.keyword === 'const' && m) failed.add(m[1]!);
  }
  if (failed.size === 0) return errors;
  const seen = new Set(errors.map((e) => branchOf(e.schemaPath)).filter((b): b is string => b !== null));
  const matched = [...seen].some((b) => !failed.has(b));
  if (!matched) return errors;
  return errors.filter((e) => ![...failed].some((b) => e.schemaPath.startsWith(`${b}/`)));
}

/** The field a schema failure is reported for: the first failing one in the order the route declares. */
function failedField(errors: FastifySchemaValidationError[], part: SchemaPart, schema: unknown): string {
  const order = fieldOrder(schema);
  const rank = (field: string) => (field === part || field === 'query' ? -1 : order.indexOf(field) < 0 ? order.length : order.indexOf(field));
  const fields = withoutOtherBranches(errors.filter((e) => e.keyword !== 'anyOf' || e.instancePath !== '')).map((e) => fieldOf(e, part));
  if (fields.length === 0) return part === 'querystring' ? 'query' : part;
  return fields.reduce((best, f) => (rank(f) < rank(best) ? f : best));
}

function schemaFailure(req: FastifyRequest, e: FastifyError): { error: string; detail?: string } {
  const part = (e.validationContext ?? 'body') as SchemaPart;
  const schema = (req.routeOptions.schema as FastifySchema | undefined)?.[part];
  const field = failedField(e.validation ?? [], part, schema);
  const own = req.routeOptions.config.invalidCodes?.[field];
  return own ? { error: own } : { error: 'validation', detail: field };
}

/**
 * Every failure leaves as `{"error": code}` with a status outside 200-299. A
 * route schema's failure is 400 `{"error": "validation", "detail": field}`
 * (or the route's own code for that field), like the checks written in code.
 */
export default fp(
  async (app) => {
    app.setErrorHandler((err: FastifyError | ApiFailure, req, reply) => {
      if (err instanceof ApiFailure) {
        return reply.status(err.status).send({ error: err.code, ...err.extra });
      }
      const e = err as FastifyError;
      if (e.validation) return reply.status(400).send(schemaFailure(req, e));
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
