import { describe, expect, it } from 'vitest';
import { compareVersions, installButtonLabel, trimWhiteSpace } from '../src/version.js';

describe('compareVersions', () => {
  it.each([
    ['0.8.0', '0.7.9', 1],
    ['0.7.9', '0.8.0', -1],
    ['0.8.0', '0.8.0', 0],
    // numeric, not textual
    ['0.8.0', '0.10.0', -1],
    ['0.10.0', '0.8.0', 1],
    // missing parts count as 0
    ['1.2', '1.2.0', 0],
    ['2', '1.9.9', 1],
    ['1', '1.0.1', -1],
    // parts after the third never count
    ['1.2.3.9', '1.2.3', 0],
    ['1.2.3', '1.2.3.9', 0],
    // a part is the number at its start
    ['1.2.3-beta', '1.2.3', 0],
    ['1.2.4-rc1', '1.2.3', 1],
    ['1.010.0', '1.10.0', 0],
    [' 1.2.3', '1.2.3', 0],
    ['+1.2.3', '1.2.3', 0],
    // empty or non-numeric parts count as 0
    ['1..3', '1.0.3', 0],
    ['', '0.0.0', 0],
    ['a.b.c', '0.0.0', 0],
    ['v1.0.0', '0.0.1', -1],
    ['', '0.0.1', -1],
  ])('compareVersions(%j, %j) is %i', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe('installButtonLabel', () => {
  it.each([
    ['no installed copy', null, '0.8.0', '安装'],
    ['older installed copy', { install_dir: 'C:\\V', version: '0.7.9' }, '0.8.0', '升级'],
    ['same version', { install_dir: 'C:\\V', version: '0.8.0' }, '0.8.0', '重新安装'],
    ['newer installed copy, numeric order', { install_dir: 'C:\\V', version: '0.10.0' }, '0.8.0', '重新安装'],
    ['no version recorded', { install_dir: 'C:\\V', version: '' }, '0.8.0', '重新安装'],
    ['only the folder known', { install_dir: '', version: '' }, '0.8.0', '重新安装'],
    ['before the state arrives, set-up version 0.1.0', { install_dir: 'C:\\V', version: '0.0.9' }, '0.1.0', '升级'],
  ])('%s', (_name, existing, setupVersion, label) => {
    expect(installButtonLabel(existing, setupVersion)).toBe(label);
  });
});

describe('trimWhiteSpace', () => {
  it.each([
    ['  C:\\Apps\\Vorlane  ', 'C:\\Apps\\Vorlane'],
    ['\t\r\nD:\\V\n', 'D:\\V'],
    // full-width and other Unicode spaces around a path typed with an IME
    ['\u3000D:\\V\u00a0\u2003', 'D:\\V'],
    ['\u0085D:\\V\u2028', 'D:\\V'],
    // inner spaces stay
    [' C:\\Program Files\\Vorlane ', 'C:\\Program Files\\Vorlane'],
    ['   ', ''],
    // a byte-order mark is not white space
    ['\ufeffD:\\V', '\ufeffD:\\V'],
  ])('%j -> %j', (input, expected) => {
    expect(trimWhiteSpace(input)).toBe(expected);
  });
});
