#!/usr/bin/env bash
# Renders the example study's page in headless Chromium and checks the
# screenshot is no blank (png_check: size, share of non-white pixels,
# colours, the page's heading rule and the first curve of curves.svg) and
# that every link of the page resolves in its folder.
# Without chromium (Debian package chromium) the test reports itself
# skipped (77), except under CI (CI=true), where it fails.
#   render_test.sh KORVELIN_STUDY EXAMPLE_DIR WORK_DIR PNG_CHECK [SCREENSHOT]
# With SCREENSHOT, also writes a 1200x2400 view of the page's top there
# (the README's picture).
set -u
study=$1 example=$2 work=$3 png_check=$4 screenshot=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
exec </dev/null

missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1 (required under CI)"
    exit 1
  fi
  echo "$1: render test skipped"
  exit 77
}
command -v chromium >/dev/null 2>&1 || missing "chromium not found (Debian package chromium)"
[ -x "$png_check" ] || missing "png_check not built (needs zlib, Debian package zlib1g-dev)"

rm -rf "$work"
mkdir -p "$work/home"
"$study" --mass 0.0123 --fields 1,2,3,4,5 --universal-level 0.75 \
  --out "$work/study" "$example"/gd_*.dat >"$work/stdout" 2>&1 ||
  { cat "$work/stdout"; echo "FAIL: korvelin-study"; exit 1; }
bash "$here/check_links.sh" "$work/study/index.html" || exit 1

# shot FILE WIDTH HEIGHT: the page in a window of that size, from its file
# address. Chromium keeps its profile in HOME; a fresh one each run.
shot() {
  HOME="$work/home" timeout 120 chromium --headless --no-sandbox \
    --disable-gpu --hide-scrollbars --no-first-run --window-size="$2,$3" \
    --screenshot="$1" "file://$work/study/index.html" \
    >"$work/chromium.log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] && [ -s "$1" ] ||
    { tail -n 20 "$work/chromium.log"; echo "FAIL: chromium ended with $status"; exit 1; }
}

# Tall enough for the whole page: the heading rule (#2c5d8f) at the top,
# the table headings' fill (#e3ebf3) and the 1 T curve (#1f77b4) of the
# first plot, which shows only when the SVG beside the page was loaded.
shot "$work/page.png" 1200 8000
"$png_check" "$work/page.png" 1200 8000 2c5d8f e3ebf3 1f77b4 ||
  { echo "FAIL: the screenshot is blank or lacks the page or its plots"; exit 1; }
if [ -n "$screenshot" ]; then
  shot "$screenshot" 1200 2400
  "$png_check" "$screenshot" 1200 2400 2c5d8f || exit 1
fi
echo "PASS: the page renders and its links resolve"
