#!/usr/bin/env bash
# The page of web/ in a browser: CMake's preset wasm puts it, with the
# module, in build/wasm/web; `npm ci` in web/ brings playwright-core (at the
# version of web/package-lock.json), which drives Debian's Chromium headless
# through web/test/page.test.js: served on 127.0.0.1 (a free port), every row
# of tests/vectors.tsv typed and as bytes, keys typed one by one, the copy
# button, a NUL told in words, a keystroke on 100 KiB, dropped files in every
# style and one of 100 MiB checked against the plain forms, no request to
# another host; opened from disk (file://, in build/wasm/web and web/), its
# sample converted at once, a chosen file converted again when its style
# changes and when it is chosen again. The figures it prints are not judged.
# MORVEL_SCREENSHOT=FILE saves a PNG of the page (a FILE not absolute is
# taken from the top of the tree: web/screenshot.png is the README's). When
# `npm ci` fails because the registry cannot be reached, prints a SKIP line
# and exits 0.
#
#   scripts/check-web.sh       (build directory: build/wasm)
# Needs: cmake ninja-build clang lld wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 nodejs npm chromium
set -euo pipefail
source "$(dirname "$0")/lib.sh"

chromium=${CHROMIUM:-/usr/bin/chromium}
[[ -x $chromium ]] || fail "no $chromium (Debian: chromium)"
say "$("$chromium" --version 2>/dev/null | head -n 1)"
cmake --preset wasm >/dev/null
cmake --build --preset wasm >/dev/null

cd web
if ! npm ci --prefer-offline --no-audit --no-fund >/dev/null; then
  if ! npm ping >/dev/null 2>&1; then
    echo "check-web: SKIP: the npm registry ($(npm config get registry)) cannot be reached, so playwright-core cannot be installed"
    exit 0
  fi
  fail "npm ci failed, and the registry can be reached"
fi
if [[ -n ${MORVEL_SCREENSHOT:-} ]]; then
  [[ $MORVEL_SCREENSHOT == /* ]] || MORVEL_SCREENSHOT=$(realpath -m "../$MORVEL_SCREENSHOT")
  export MORVEL_SCREENSHOT
  before=$(mktemp)
  trap 'rm -f "$before"' EXIT
fi
CHROMIUM=$chromium node --test test/page.test.js | grep -E '^# (tests|pass|fail)|^# .*page:|^not ok' | sed 's/^# \\# /# /'
if [[ -n ${MORVEL_SCREENSHOT:-} ]]; then
  [[ $MORVEL_SCREENSHOT -nt $before ]] || fail "no new picture in $MORVEL_SCREENSHOT"
  say "the page's picture: $MORVEL_SCREENSHOT"
fi

echo "check-web: all passed"
