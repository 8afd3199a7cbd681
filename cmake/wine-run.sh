#!/usr/bin/env bash
# Runs one Windows test program under wine, quietly, in the WINEPREFIX that scripts/test made.
export WINEDEBUG=-all
# winemenubuilder would open every new shortcut in the background (to mirror it into the
# desktop menus) and hold it while a test deletes it: keep it off.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
exec "$(command -v wine || command -v wine64)" "$@"
