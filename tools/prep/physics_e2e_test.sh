#!/usr/bin/env bash
# End to end for the demagnetising correction and the sweep route:
#   demag        the model plate's exports of the applied field, converted
#                with N = 0.1 and the model's density, give korvelin the
#                same table, byte for byte, as the exports of the field
#                inside the plate converted as they are; uncorrected, a
#                different one
#   model-sweeps the model's field-held sweeps, converted with
#                --from-temperature-sweeps, give the model's table on the
#                sweeps' fields
#   real-sweeps  the measured field-cooled sweeps convert and give a table
#                whose largest effect lies at low temperature and high field;
#                a zero-field-cooled sweep at a field already swept is
#                refused
#
#   physics_e2e_test.sh KORVELIN KORVELIN_PREP MAKE_PHYSICS_EXPORTS CASE \
#     WORK_DIR [REAL_DATA_DIR]
set -u
korvelin=$1 prep=$2 generator=$3 case=$4 work=$5 real=${6:-}

fail() {
  echo "FAIL: $*"
  exit 1
}

# convert OUT EXPORT... [-- OPTION...] and korvelin on the result.
run() {
  local out=$1
  shift
  "$prep" convert --out "$out" "$@" </dev/null || fail "convert into $out"
  (cd "$out" && "$korvelin" </dev/null >korvelin.log 2>&1) || fail "korvelin in $out"
  [ -s "$out/KORVELIN.dat" ] || fail "no table in $out"
}

rm -rf "$work"
mkdir -p "$work"
"$generator" write "$work/exports" || fail "generator"

case $case in
demag)
  run "$work/corrected" --demag-factor 0.1 --density 7.90 \
    "$work/exports/plate-applied"/*.dat >"$work/corrected.txt"
  cat "$work/corrected.txt"
  grep -q "^note: every point corrected for demagnetisation" "$work/corrected.txt" ||
    fail "convert does not say it corrected the fields"
  run "$work/internal" "$work/exports/plate-internal"/*.dat >/dev/null
  run "$work/uncorrected" "$work/exports/plate-applied"/*.dat >/dev/null
  echo "--- corrected applied field"
  cat "$work/corrected/KORVELIN.dat"
  echo "--- field inside the plate"
  cat "$work/internal/KORVELIN.dat"
  echo "--- applied field, uncorrected"
  cat "$work/uncorrected/KORVELIN.dat"
  cmp "$work/corrected/KORVELIN.dat" "$work/internal/KORVELIN.dat" ||
    fail "the corrected table is not the internal-field one"
  cmp -s "$work/uncorrected/KORVELIN.dat" "$work/internal/KORVELIN.dat" &&
    fail "the uncorrected table equals the internal-field one: the case shows nothing"
  ;;
model-sweeps)
  run "$work/converted" --from-temperature-sweeps "$work/exports/sweeps"/*.dat
  cat "$work/converted/KORVELIN.dat"
  # Readings 1 K apart with the moment's 1e-4 noise, the grid's kelvins
  # within 0.05 K of them: the cells come within 0.022 J/(kg K) of the
  # model's on the same fields; a sweep read at the wrong temperature or
  # field is off by tenths.
  "$generator" compare-sweeps "$work/converted" 0.05 0.005 ||
    fail "the table from the sweeps differs from the model"
  ;;
real-sweeps)
  [ -d "$real" ] || fail "no real data folder"
  run "$work/converted" --from-temperature-sweeps \
    "$real"/fc7.dat "$real"/fc8.dat "$real"/fc9.dat "$real"/fc10.dat \
    "$real"/fc11.dat "$real"/fc12.dat "$real"/fc13.dat
  cat "$work/converted/KORVELIN.dat"
  rows=$(($(wc -l <"$work/converted/KORVELIN.dat") - 1))
  [ "$rows" -eq 58 ] || fail "$rows rows, expected 58 (5 to 295 K in 5 K steps)"
  # The largest cell: at 4 T, below 20 K, where a paramagnet's moment
  # changes fastest with temperature.
  tr -d '\r' <"$work/converted/KORVELIN.dat" | awk 'NR > 1 {
      for (j = 2; j <= NF; ++j) if ($j + 0 > best) { best = $j + 0; t = $1; c = j }
    } END { exit !(t < 20 && c == NF) }' ||
    fail "the largest effect does not lie below 20 K at 4 T"
  status=0
  "$prep" convert --from-temperature-sweeps --out "$work/mixed" \
    "$real"/fc7.dat "$real"/zfc7.dat </dev/null >"$work/mixed.txt" 2>&1 || status=$?
  cat "$work/mixed.txt"
  [ "$status" -eq 1 ] || fail "mixed zero-field-cooled and field-cooled sweeps: status $status"
  grep -q "two warming sweeps at 100 Oe" "$work/mixed.txt" ||
    fail "the refusal does not name the two sweeps"
  ;;
*) fail "unknown case $case" ;;
esac
echo "ok: $case"
