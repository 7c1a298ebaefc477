import { describe, expect, it } from 'vitest';
import { maxSlots, specIsValid, type WorkspaceOptions } from '../../../../../protocol/src/billing';
import { ApiError } from '../../../shared/api/api-client';
import { formatMicroUsdShort, offeredTiers, resizeSpec, sameSpec, slotsFull, specChoices, withMemory, workspaceErrorKey } from './workspace-rules';

const OPTIONS: WorkspaceOptions = {
  tiers: {
    vcpu: [4, 1, 2, 8],
    memMb: [16384, 2048, 4096, 8192],
    diskGb: { min: 10, max: 50, step: 10 },
    slots: { min: 1, max: 20, per: { memMb: 2048, slots: 5 } },
  },
  lowest: { vcpu: 1, memMb: 2048, diskGb: 10, slots: 1 },
  botModels: ['flow', 'architect'],
};

describe('formatMicroUsdShort', () => {
  it.each([
    [null, '?'],
    [undefined, '?'],
    [0, '$0'],
    [4_999, '<$0.01'],
    [10_000, '$0.01'],
    [1_234_567, '$1.23'],
    [999_994_999, '$999.99'],
    [1_000_000_000, '$1,000'],
    [1_234_567_890, '$1,235'],
  ])('%s reads %s', (micro, text) => {
    expect(formatMicroUsdShort(micro, 'en-US')).toBe(text);
  });
});

describe('sizes', () => {
  it.each([
    [2048, 5],
    [4096, 10],
    [8192, 20],
    [16384, 20],
  ])('%d MiB allows %d slots', (mem, slots) => {
    expect(maxSlots(OPTIONS, mem)).toBe(slots);
    expect(specChoices(OPTIONS, mem).slots.at(-1)).toBe(slots);
  });

  it('offers sorted cores and memory, the disk grid and the slots from the minimum', () => {
    const c = specChoices(OPTIONS, 4096);
    expect(c.vcpu).toEqual([1, 2, 4, 8]);
    expect(c.memMb).toEqual([2048, 4096, 8192, 16384]);
    expect(c.diskGb).toEqual([10, 20, 30, 40, 50]);
    expect(c.slots[0]).toBe(1);
    expect(maxSlots({ ...OPTIONS, tiers: { ...OPTIONS.tiers, slots: { min: 1, max: 7, per: null } } }, 2048)).toBe(7);
  });

  it.each([
    [{ vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 }, true],
    [{ vcpu: 3, memMb: 2048, diskGb: 10, slots: 5 }, false],
    [{ vcpu: 1, memMb: 3000, diskGb: 10, slots: 5 }, false],
    [{ vcpu: 1, memMb: 2048, diskGb: 15, slots: 5 }, false],
    [{ vcpu: 1, memMb: 2048, diskGb: 60, slots: 5 }, false],
    [{ vcpu: 1, memMb: 2048, diskGb: 10, slots: 6 }, false],
    [{ vcpu: 1, memMb: 4096, diskGb: 10, slots: 6 }, true],
    [{ vcpu: 1, memMb: 4096, diskGb: 10, slots: 0 }, false],
  ])('%o is valid: %s', (spec, valid) => {
    expect(specIsValid(OPTIONS, spec)).toBe(valid);
  });

  it('lowers the slots to the new memory maximum, and only then', () => {
    expect(withMemory(OPTIONS, { vcpu: 1, memMb: 8192, diskGb: 10, slots: 18 }, 4096).slots).toBe(10);
    expect(withMemory(OPTIONS, { vcpu: 1, memMb: 8192, diskGb: 10, slots: 3 }, 2048).slots).toBe(3);
    expect(withMemory(OPTIONS, { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 }, 16384).slots).toBe(5);
  });

  it.each([
    ['shrinking 8192 MiB with 10 slots keeps 10', { vcpu: 2, memMb: 8192, diskGb: 30, slots: 10 }, 'down', { vcpu: 2, memMb: 4096, diskGb: 30, slots: 10 }],
    ['shrinking 8192 MiB with 14 slots lowers to 10', { vcpu: 2, memMb: 8192, diskGb: 30, slots: 14 }, 'down', { vcpu: 2, memMb: 4096, diskGb: 30, slots: 10 }],
    ['growing 4096 MiB with 6 slots sets 20', { vcpu: 2, memMb: 4096, diskGb: 30, slots: 6 }, 'up', { vcpu: 2, memMb: 8192, diskGb: 30, slots: 20 }],
    ['growing 2048 MiB with 5 slots sets 10', { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 }, 'up', { vcpu: 1, memMb: 4096, diskGb: 10, slots: 10 }],
    ['no size below the smallest', { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 }, 'down', null],
    ['no size above the largest', { vcpu: 1, memMb: 16384, diskGb: 10, slots: 20 }, 'up', null],
  ] as const)('%s', (_name, from, direction, to) => {
    expect(resizeSpec(OPTIONS, from, direction)).toEqual(to);
  });
});

describe('quote and slots', () => {
  it('a quote belongs only to the size it was asked for', () => {
    const spec = { vcpu: 1, memMb: 2048, diskGb: 10, slots: 5 };
    expect(sameSpec(spec, { ...spec })).toBe(true);
    for (const change of [{ vcpu: 2 }, { memMb: 4096 }, { diskGb: 20 }, { slots: 4 }]) expect(sameSpec(spec, { ...spec, ...change })).toBe(false);
    expect(sameSpec(null, spec)).toBe(false);
  });

  it.each([
    [5, 5, true],
    [6, 5, true],
    [4, 5, false],
    [0, 0, false],
  ])('%d bots in %d slots: full %s', (botCount, slots, full) => {
    expect(slotsFull({ botCount, slots })).toBe(full);
  });

  it('offers the allowed model tiers in their fixed order, all three while unknown', () => {
    expect(offeredTiers(['architect', 'flow'])).toEqual(['flow', 'architect']);
    expect(offeredTiers(undefined)).toEqual(['flow', 'logic', 'architect']);
  });
});

describe('workspace errors', () => {
  it.each([
    ['slots_full', 'ws.err.slots_full'],
    ['name_taken', 'ws.err.name_taken'],
    ['no_workspace_selected', 'ws.err.no_workspace_selected'],
    ['something_new', 'ws.err.default'],
    ['default', 'ws.err.default'],
    ['', 'ws.err.default'],
  ])('%s reads %s', (code, key) => {
    expect(workspaceErrorKey(new ApiError(code || 'http_500', 409, code ? { error: code } : {}))).toBe(key);
  });
});
