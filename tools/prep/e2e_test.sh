#!/usr/bin/env bash
# End to end for one export variant:
#   check, given the raw control file, names the variant's problem (and
#   nothing for the clean one),
#   convert writes files without touching the exports,
#   korvelin on the converted files gives the model's table,
#   korvelin on the raw exports gives a wrong one (but for the variants
#   korvelin reads as they are).
#
#   e2e_test.sh KORVELIN KORVELIN_PREP MAKE_PREP_VARIANTS VARIANT WORK_DIR
#
# Tolerance per cell: 0.12 J/(kg K) + 1 % of the model's value. korvelin's
# trapezoids on the 500 Oe steps of these exports miss the curvature of the
# magnetisation below 0.5 T by up to 0.09 J/(kg K) next to the Curie point
# (the model integrated on both grids differs by that much), and the
# +-0.05 K scatter of each point's temperature adds about 0.03. A raw export
# misread in any of the ways tested is off by far more in most cells.
set -u
korvelin=$1
prep=$2
generator=$3
variant=$4
work=$5
tolerance_abs=0.12
tolerance_rel=0.01

fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$generator" write "$work/exports" || fail "generator"
exports="$work/exports/$variant"
[ -d "$exports" ] || fail "no exports for variant $variant"

# Per variant: the problem check finds in every export (none: it reads them
# as they are), whether korvelin's table from the raw exports matches the
# model, and what convert needs besides the exports.
raw_matches=0
convert_args=()
case $variant in
  clean) expected_code= ; raw_matches=1 ;;
  older-layout) expected_code= ; raw_matches=1 ;;
  temperature-first) expected_code=misread ;;
  empty-moment) expected_code=misread ;;
  drift) expected_code=temperature-window ;;
  swept) expected_code=capacity ;;
  header-numbers) expected_code=header-measurement ;;
  # 101 temperatures: convert takes 100 of them when told which.
  grid) expected_code=too-many-isotherms
    convert_args=(--temperature-range 270:316.5) ;;
  # The readings scatter 0.05 K about set points only 0.5 K apart: each
  # point's moment is that of its own temperature, and divided by a fifth
  # of the 2.5 K steps of the other variants that scatter weighs five times
  # as much (up to 0.2 J/(kg K) next to the Curie point).
  half-kelvin) expected_code= ; raw_matches=1 ; tolerance_abs=0.3 ;;
  # The mass is a bare weight in milligrams.
  older-loops) expected_code=capacity ; convert_args=(--mass 0.0123) ;;
  # korvelin's first 100 points hold the virgin curve whole: its rising
  # branch is the right one even from the raw exports.
  virgin-loop) expected_code=capacity ; raw_matches=1 ;;
  *) fail "unknown variant $variant" ;;
esac
files=$(ls "$exports"/*.dat | wc -l)

# Against the control file a user would write for the exports as they are
# (the nominal temperatures), which korvelin is run with below.
echo "==> check"
status=0
"$prep" check --control "$exports/KORVELIN.inp" "$exports"/*.dat >"$work/check.txt" 2>&1 || status=$?
cat "$work/check.txt"
if [ -n "$expected_code" ]; then
  [ "$status" -eq 1 ] || fail "check exit status $status, expected 1"
  count=$(grep -c "problem: .*\[$expected_code\]" "$work/check.txt")
  [ "$count" -eq "$files" ] || fail "check names [$expected_code] in $count of $files files"
else
  [ "$status" -eq 0 ] || fail "check exit status $status, expected 0"
  grep -q "problem:" "$work/check.txt" && fail "check finds a problem in the $variant exports"
fi

if [ "$variant" = grid ]; then
  echo "==> convert, all 101 temperatures"
  status=0
  "$prep" convert --out "$work/all" "$exports"/*.dat 2>"$work/all.txt" || status=$?
  cat "$work/all.txt"
  [ "$status" -eq 1 ] || fail "convert of 101 isotherms ended with $status"
  grep -q -- "--temperature-range LOW:HIGH" "$work/all.txt" || fail "no word of --temperature-range"
  [ ! -e "$work/all" ] || fail "convert of 101 isotherms wrote $work/all"
fi

echo "==> convert"
(cd "$exports" && sha256sum -- * >"$work/exports.sha256")
"$prep" convert "${convert_args[@]}" --out "$work/converted" "$exports"/*.dat || fail "convert"
(cd "$exports" && sha256sum --quiet -c "$work/exports.sha256") || fail "convert changed an export"
# Header lines of a converted file must be words only.
for file in "$work/converted"/T*.dat; do
  head -n 4 "$file" | grep -q '[0-9/"]' && fail "$file: digits, slashes or quotes in the header"
done

echo "==> korvelin on the converted files"
(cd "$work/converted" && "$korvelin" </dev/null >korvelin.log 2>&1) || fail "korvelin on converted files"
cat "$work/converted/KORVELIN.dat"
"$generator" compare "$work/converted" "$tolerance_abs" "$tolerance_rel" ||
  fail "converted table differs from the model"

echo "==> korvelin on the raw exports"
cp -a "$exports" "$work/raw"
(cd "$work/raw" && "$korvelin" </dev/null >korvelin.log 2>&1) || fail "korvelin on raw exports"
cat "$work/raw/KORVELIN.dat"
status=0
"$generator" compare "$work/raw" "$tolerance_abs" "$tolerance_rel" || status=$?
if [ "$raw_matches" -eq 1 ]; then
  [ "$status" -eq 0 ] || fail "raw $variant table differs from the model"
else
  [ "$status" -eq 1 ] || fail "raw $variant table matches the model; the variant shows nothing"
fi
echo "ok: $variant"
