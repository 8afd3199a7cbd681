#!/usr/bin/env bash
# The deb-src entry that scripts/setup adds is derived from the machine's own Debian sources:
# each case lays out a small apt configuration folder and compares the printed entry.
set -uo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/deb-src-entry"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check <name> <expected status> <expected output>; the case's files are in $work/<name>.
check() {
  local name=$1 status=$2 expected=$3 out rc
  out=$("$script" bookworm "$work/$name" 2>/dev/null); rc=$?
  if [ "$rc" != "$status" ] || [ "$out" != "$expected" ]; then
    printf 'FAIL %s: status %s (wanted %s)\n--- got\n%s\n--- wanted\n%s\n' "$name" "$rc" "$status" "$out" "$expected"
    failures=$((failures + 1))
  else
    printf 'ok   %s\n' "$name"
  fi
}
layout() { mkdir -p "$work/$1/sources.list.d"; }

layout deb822
cat > "$work/deb822/sources.list.d/debian.sources" <<'S'
Types: deb
# http://snapshot/archive/debian/20250520T000000Z
URIs: http://mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
S
check deb822 0 "Types: deb-src
URIs: http://mirror/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

# A disabled stanza and one for sources only are passed over; a key given inline is carried
# over whole; the field names are read without regard to case.
layout deb822-inline-key
cat > "$work/deb822-inline-key/sources.list.d/a.sources" <<'S'
Types: deb
URIs: http://disabled/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://sources-only/debian
Suites: bookworm
Components: main

types: deb deb-src
uris: https://mirror/debian/
suites: bookworm
components: main contrib
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0exampleKEY
 -----END PGP PUBLIC KEY BLOCK-----
S
check deb822-inline-key 0 "Types: deb-src
URIs: https://mirror/debian/
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0exampleKEY
 -----END PGP PUBLIC KEY BLOCK-----"

# The one-line form, with options in brackets and comments.
layout one-line
cat > "$work/one-line/sources.list" <<'S'
# deb http://commented/debian bookworm main
deb http://mirror/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror/debian bookworm main contrib # the main archive
S
check one-line 0 "Types: deb-src
URIs: http://mirror/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

# deb822 files of another release do not count; a one-line file in sources.list.d does.
layout other-release
cat > "$work/other-release/sources.list.d/old.sources" <<'S'
Types: deb
URIs: http://old/debian
Suites: bullseye
Components: main
S
echo "deb http://mirror/debian bookworm main" > "$work/other-release/sources.list.d/mirror.list"
check other-release 0 "Types: deb-src
URIs: http://mirror/debian
Suites: bookworm
Components: main"

# Only updates and security suites, or nothing at all: no entry, status 1.
layout no-release
echo "deb http://mirror/debian bookworm-updates main" > "$work/no-release/sources.list"
check no-release 1 ""
layout empty
check empty 1 ""

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
