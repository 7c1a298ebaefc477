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

/**
 * Input as the routes have always read it, before the schemas see it: an
 * absent body (or JSON null) counts as an empty object, and a query parameter
 * given more than once counts as absent.
 */
export default fp(
  async (app) => {
    app.addHook('preValidation', async (req) => {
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
