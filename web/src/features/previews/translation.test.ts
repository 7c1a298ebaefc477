import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../shared/api/api-client';
import { bodyFingerprint, canTranslate, createTranslator, translationFailure, translationKey } from './translation';

const msg = (id: string, bodyMd: string) => ({ id, memberId: 'M2', bodyMd });

describe('translation keys', () => {
  it('fingerprints a body by length and an unsigned times-33 hash', () => {
    expect(bodyFingerprint('')).toBe('0.' + (5381).toString(36));
    // 5381 * 33 + 97 = 177670
    expect(bodyFingerprint('a')).toBe('1.' + (177670).toString(36));
    // Long bodies wrap to 32 bits and stay unsigned.
    expect(bodyFingerprint('x'.repeat(1000))).toMatch(/^1000\.[0-9a-z]+$/);
    expect(parseInt(bodyFingerprint('x'.repeat(1000)).split('.')[1]!, 36)).toBeLessThan(2 ** 32);
    expect(translationKey('m1', 'ko', 'hi')).toBe(`m1|ko|${bodyFingerprint('hi')}`);
  });
});

describe('translationFailure', () => {
  it.each([
    [new ApiError('translate_unavailable', 503, {}), 'unavailable'],
    [new ApiError('http_404', 404, {}), 'unavailable'],
    [new ApiError('http_405', 405, {}), 'unavailable'],
    [new ApiError('translate_busy', 503, {}), 'busy'],
    [new ApiError('translate_credit_required', 402, {}), 'credit'],
    [new ApiError('http_402', 402, {}), 'credit'],
    [new ApiError('http_500', 500, {}), 'failed'],
    [new TypeError('network'), 'failed'],
  ])('%s → %s', (error, reason) => {
    expect(translationFailure(error)).toBe(reason);
  });
});

describe('canTranslate', () => {
  it.each([
    [{ id: 'a', memberId: 'M2', bodyMd: 'hola' }, 'M1', false, true],
    [{ id: 'a', memberId: 'M1', bodyMd: 'hola' }, 'M1', false, false],
    [{ id: 'a', memberId: 'M2', bodyMd: '  \n' }, 'M1', false, false],
    [{ id: 'a', memberId: 'M2', bodyMd: 'hola', deletedAt: '2026-01-01T00:00:00Z' }, 'M1', false, false],
    [{ id: 'a', memberId: 'M2', bodyMd: 'hola' }, 'M1', true, false],
  ])('%o by %s (spectator %s) → %s', (message, me, spectator, expected) => {
    expect(canTranslate(message, me, spectator)).toBe(expected);
  });
});

describe('createTranslator', () => {
  it('shares a request in flight, caches successes and asks again for an edited body', async () => {
    const request = vi.fn(async (_id: string, target: string) => ({ text: `[${target}]` }));
    const tr = createTranslator(request);
    const [a, b] = await Promise.all([tr.translate(msg('m1', 'hola'), 'en'), tr.translate(msg('m1', 'hola'), 'en')]);
    expect(a).toEqual({ ok: true, text: '[en]', source: 'und', same: false });
    expect(b).toBe(a);
    await tr.translate(msg('m1', 'hola'), 'en');
    expect(request).toHaveBeenCalledTimes(1);
    await tr.translate(msg('m1', 'hola!'), 'en');
    await tr.translate(msg('m1', 'hola'), 'ko');
    expect(request).toHaveBeenCalledTimes(3);
  });

  it('does not cache failures, and an answer without text is a failure', async () => {
    const answers: unknown[] = [Promise.reject(new ApiError('http_402', 402, {})), { source: 'es' }, { text: 'hi', source: 'es', same: true }];
    const request = vi.fn(async () => answers.shift());
    const tr = createTranslator(request);
    expect(await tr.translate(msg('m1', 'x'), 'en')).toEqual({ ok: false, reason: 'credit' });
    expect(await tr.translate(msg('m1', 'x'), 'en')).toEqual({ ok: false, reason: 'failed' });
    expect(await tr.translate(msg('m1', 'x'), 'en')).toEqual({ ok: true, text: 'hi', source: 'es', same: true });
    expect(tr.size()).toBe(1);
  });

  it('evicts the oldest entry beyond its bound', async () => {
    const request = vi.fn(async (id: string) => ({ text: id }));
    const tr = createTranslator(request, 2);
    for (const id of ['a', 'b', 'c']) await tr.translate(msg(id, 'x'), 'en');
    expect(tr.size()).toBe(2);
    await tr.translate(msg('c', 'x'), 'en');
    await tr.translate(msg('a', 'x'), 'en');
    expect(request.mock.calls.map((c) => c[0])).toEqual(['a', 'b', 'c', 'a']);
  });
});
