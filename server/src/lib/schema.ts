import { Type, type Static, type TSchema } from 'typebox';

/**
 * Schema pieces the routes share. They check shape only: trimming, lengths
 * counted in UTF-16 units and clamping stay in code (lib/validate.ts), where a
 * schema would answer differently.
 */

const ID_PATTERN = '^[A-Za-z0-9_-]{1,64}$';
/** An id of ours or the page's: 1 to 64 letters, digits, "_" or "-". */
export const Id = Type.String({ pattern: ID_PATTERN });
/** A stored file's key. */
export const FileKey = Type.String({ pattern: '^[A-Za-z0-9_-]{8,64}$' });
/** A whole number written in a query, or nothing ("limit=" counts as absent). */
export const IntText = Type.String({ pattern: '^(-?[0-9]{1,16})?$' });
/** An id in a query, or nothing. */
export const OptionalIdText = Type.String({ pattern: '^([A-Za-z0-9_-]{1,64})?$' });

export const Nullable = <T extends TSchema>(t: T) => Type.Union([t, Type.Null()]);

/** `{ id }` named in the path. */
export const IdParams = Type.Object({ id: Id });

/**
 * Compile-time check that a schema's type is exactly a protocol type, so that
 * a response schema cannot drop a field the page reads:
 * `type _ = Assert<Exactly<typeof Answer, ProtocolAnswer>>`.
 */
type Equals<X, Y> = (<T>() => T extends X ? 1 : 2) extends (<T>() => T extends Y ? 1 : 2) ? true : false;
export type Exactly<S extends TSchema, P> = Equals<{ [K in keyof Static<S>]: Static<S>[K] }, { [K in keyof P]: P[K] }>;
export type Assert<T extends true> = T;
