#!/usr/bin/env bash
# Runs one Windows test program under wine, quietly, in the WINEPREFIX that scripts/test made.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec "$(command -v wine || command -v wine64)" "$@"
