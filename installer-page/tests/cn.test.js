import { describe, expect, it } from 'vitest';
import { cn } from '../src/cn.js';

describe('cn', () => {
  it.each([
    ['a later background replaces an earlier one', ['bg-acc px-5', 'bg-err'], 'px-5 bg-err'],
    ['a text colour does not replace a text size', ['text-[13px] text-on-acc', 'text-white'], 'text-[13px] text-white'],
    ['a text size does not replace a text colour', ['text-ink text-[13px]', 'text-[12.5px]'], 'text-ink text-[12.5px]'],
    ['hover and plain variants are separate', ['hover:bg-mod-2 bg-mod', 'bg-bg'], 'hover:bg-mod-2 bg-bg'],
    ['unknown classes are kept', ['flex flex-1', 'justify-between', false, null], 'flex flex-1 justify-between'],
    ['padding override', ['px-4', 'px-[14px]'], 'px-[14px]'],
  ])('%s', (_n, args, expected) => {
    expect(cn(...args)).toBe(expected);
  });
});
