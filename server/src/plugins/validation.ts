import type { FastifyServerOptions } from 'fastify';
import fp from 'fastify-plugin';

/**
 * How route schemas are checked. Schemas check the shape of what arrives and
 * never change it: no type coercion (the text "5" is no number, 5 no text), no
 * defaults filled in, no properties removed; every failure is collected so
 * that the errors plugin can name the first field in the route's own order.
 * Lengths that count UTF-16 units, trimming and clamping stay in the routes.
 */
export const ajvOptions: NonNullable<FastifyServerOptions['ajv']> = {
  customOptions: { coerceTypes: false, useDefaults: false, removeAdditional: false, allErrors: true },
};

// Half of a surrogate pair without its other half: a text that is not well-formed Unicode.
const LONE_SURROGATE = /\p{Cs}/u;

/** Whether a text anywhere in a value, or a member name, is not well-formed (depth-limited like the JSON it came from). */
function illFormed(value: unknown, depth = 0): boolean {
  if (typeof value === 'string') return LONE_SURROGATE.test(value);
  if (!value || typeof value !== 'object' || depth > 64) return false;
  if (Array.isArray(value)) return value.some((v) => illFormed(v, depth + 1));
  return Object.entries(value).some(([k, v]) => LONE_SURROGATE.test(k) || illFormed(v, depth + 1));
}

/** The first field of a request part that holds a text that is not well-formed; null when all are. */
function illFormedField(part: unknown, whole: string): string | null {
  if (typeof part === 'string') return LONE_SURROGATE.test(part) ? whole : null;
  if (!part || typeof part !== 'object' || Buffer.isBuffer(part)) return null;
  if (Array.isArray(part)) return illFormed(part) ? whole : null;
  for (const [k, v] of Object.entries(part)) if (LONE_SURROGATE.test(k) || illFormed(v)) return k;
  return null;
}

/**
 * Input as the routes have always read it, before the schemas see it: an
 * absent body (or JSON null) counts as an empty object, and a query parameter
 * given more than once counts as absent.
 *
 * One rule for the texts of every route: a text that is not well-formed
 * Unicode (a lone surrogate, such as half of an emoji) is refused with 400
 * `{"error": "validation", "detail": field}`, since it would be stored, sent
 * as JSON and sent in the binary frames as three different texts.
 */
export default fp(
  async (app) => {
    app.addHook('preValidation', async (req, reply) => {
      const field =
        illFormedField(req.params, 'params') ?? illFormedField(req.query, 'query') ?? illFormedField(req.body, 'body');
      if (field !== null) return reply.status(400).send({ error: 'validation', detail: field });
      const schema = req.routeOptions.schema;
      if (!schema) return;
      if (schema.body && (req.body === undefined || req.body === null)) req.body = {};
      if (schema.querystring && req.query && typeof req.query === 'object') {
        const q = req.query as Record<string, unknown>;
        for (const [k, v] of Object.entries(q)) if (typeof v !== 'string') delete q[k];
      }
    });
  },
  { name: 'validation' },
);
