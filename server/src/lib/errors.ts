/** A failure answered as `{"error": code}` with the given status. */
export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    readonly extra: Record<string, unknown> = {},
  ) {
    super(code);
    this.name = 'ApiFailure';
  }
}

export const fail = (status: number, code: string, extra?: Record<string, unknown>): never => {
  throw new ApiFailure(status, code, extra);
};

export const notFound = (): never => fail(404, 'not_found');
export const invalid = (detail?: string): never => fail(400, 'validation', detail ? { detail } : {});
