import { apiBase } from './server-origin';
import { tokenStore } from './token-store';

/** Any answer outside 200-299: the server's error code (or "http_" + status), the status and the body. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  constructor(
    message: string,
    readonly status: number,
    readonly body: Record<string, unknown>,
  ) {
    super(message);
  }
}

export interface RequestOptions {
  signal?: AbortSignal | undefined;
}

type Body = unknown;

async function errorBody(res: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = await res.json();
    return parsed !== null && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

async function request(path: string, init: RequestInit, as: 'json' | 'text'): Promise<unknown> {
  const token = tokenStore.get();
  const headers: Record<string, string> = { accept: as === 'text' ? '*/*' : 'application/json' };
  const body = init.body;
  if (body !== undefined && body !== null && !(body instanceof FormData)) headers['content-type'] = 'application/json';
  if (token) headers.authorization = 'Bearer ' + token;
  const res = await fetch(apiBase() + path, { credentials: 'include', ...init, headers });
  if (res.status < 200 || res.status > 299) {
    const parsed = await errorBody(res);
    if (res.status === 401 && token) tokenStore.clear();
    const code = typeof parsed.error === 'string' && parsed.error !== '' ? parsed.error : 'http_' + res.status;
    throw new ApiError(code, res.status, parsed);
  }
  if (as === 'text') return res.text();
  if (res.status === 204) return undefined;
  return res.json();
}

function jsonBody(body: Body): string | undefined {
  return body ? JSON.stringify(body) : undefined;
}

function withBody(method: string, body: Body): RequestInit {
  const text = jsonBody(body);
  return text === undefined ? { method } : { method, body: text };
}

function withSignal(init: RequestInit, options: RequestOptions | undefined): RequestInit {
  return options?.signal ? { ...init, signal: options.signal } : init;
}

/** The page's one HTTP client for the chat server's API. */
export const api = {
  get<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
    return request(path, withSignal({ method: 'GET' }, options), 'json') as Promise<T>;
  },
  getText(path: string): Promise<string> {
    return request(path, { method: 'GET' }, 'text') as Promise<string>;
  },
  /** `options` carries an abort signal for calls that must not wait for ever. */
  post<T = unknown>(path: string, body?: Body, options?: RequestOptions): Promise<T> {
    return request(path, withSignal(withBody('POST', body), options), 'json') as Promise<T>;
  },
  patch<T = unknown>(path: string, body?: Body): Promise<T> {
    return request(path, withBody('PATCH', body), 'json') as Promise<T>;
  },
  put<T = unknown>(path: string, body?: Body): Promise<T> {
    return request(path, withBody('PUT', body), 'json') as Promise<T>;
  },
  del<T = unknown>(path: string): Promise<T> {
    return request(path, { method: 'DELETE' }, 'json') as Promise<T>;
  },
  upload<T = unknown>(path: string, file: Blob): Promise<T> {
    const form = new FormData();
    form.append('file', file);
    return request(path, { method: 'POST', body: form }, 'json') as Promise<T>;
  },
};
