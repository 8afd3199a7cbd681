// Version comparison and the ready screen's main-button label.

// The decimal integer at the start of a version part: leading white space and one sign are
// passed over, digits are read up to the first other character; no digit reads as 0.
function leadingNumber(part) {
  const n = Number.parseInt(part, 10);
  return Number.isNaN(n) ? 0 : n;
}

// 1 when a is newer than b, -1 when older, 0 otherwise. Only the first three dot-separated
// numbers count; a missing part counts as 0.
export function compareVersions(a, b) {
  const pa = String(a).split('.');
  const pb = String(b).split('.');
  for (let i = 0; i < 3; i++) {
    const x = i < pa.length ? leadingNumber(pa[i]) : 0;
    const y = i < pb.length ? leadingNumber(pb[i]) : 0;
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

// "安装" without an installed copy, "升级" when the installed copy is known to be older than
// this set-up program, "重新安装" in every other case.
export function installButtonLabel(existingInstall, setupVersion) {
  if (!existingInstall) return '安装';
  const installed = existingInstall.version;
  if (typeof installed === 'string' && installed !== '' && compareVersions(setupVersion, installed) === 1) {
    return '升级';
  }
  return '重新安装';
}

// Characters with the Unicode White_Space property, removed at both ends of a folder text.
const WHITE_SPACE = '\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const TRIM = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, 'g');

export function trimWhiteSpace(text) {
  return String(text).replace(TRIM, '');
}
