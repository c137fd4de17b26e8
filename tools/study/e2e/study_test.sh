#!/usr/bin/env bash
# korvelin-study end to end, one case a run:
#   example         the shipped example's exports give the page, and every
#                   file of the study is byte for byte what the four
#                   commands give by hand
#   one-isotherm    convert refuses: exit 1, prep's findings, nothing written
#   korvelin-error  korvelin stops on a run-time error after part of the
#                   table (a mass korvelin overflows on): exit 1, its report,
#                   no page
#   stale-folder    --force on a folder of an earlier study whose table name
#                   is now a folder: korvelin's F6414, and the old page gone
#   folder-in-use   a folder that holds files, without --force: exit 1,
#                   the folder left as it was
#   usage           wrong command lines, the study's own and those prep
#                   judges, end with 2 before anything is written
#   lookup          korvelin found on PATH when none is beside the program,
#                   and a clear refusal when there is none at all
#
#   study_test.sh CASE KORVELIN_STUDY KORVELIN KORVELIN_PREP KORVELIN_REPORT
#                 EXAMPLE_DIR WORK_DIR
set -u
case_name=$1 study=$2 korvelin=$3 prep=$4 report=$5 example=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)
exec </dev/null

fail() {
  echo "FAIL: $*"
  for f in "$work/stdout" "$work/stderr"; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  exit 1
}

# run STATUS ARGS...: korvelin-study with ARGS, expecting STATUS.
run() {
  local expected=$1
  shift
  "$study" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

has() {  # has STREAM TEXT
  grep -qF -- "$2" "$work/$1" || fail "$1 lacks: $2"
}

rm -rf "$work"
mkdir -p "$work"
# The example's isotherms lack the mass; five target fields as in the
# example's control file; a level at which every field has both references.
example_options=(--mass 0.0123 --fields 1,2,3,4,5)
report_options=(--universal-level 0.75)

case $case_name in
example)
  start=$EPOCHREALTIME
  run 0 "${example_options[@]}" "${report_options[@]}" --out "$work/study" \
    "$example"/gd_*.dat
  end=$EPOCHREALTIME
  echo "korvelin-study on the example: $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}') s"
  has stdout "korvelin: running $(dirname "$study")/korvelin in $work/study"
  has stdout "wrote $work/study/index.html"
  [ ! -s "$work/stderr" ] || fail "messages on standard error"

  # The same study by hand: convert, korvelin in the folder with its pauses
  # answered from the null device, the report with every output.
  "$prep" convert "${example_options[@]}" --out "$work/hand" "$example"/gd_*.dat \
    >/dev/null || fail "convert by hand"
  (cd "$work/hand" && "$korvelin" </dev/null >console.log 2>&1) ||
    fail "korvelin by hand"
  (cd "$work/hand" && "$report" --inp KORVELIN.inp --csv figures.csv \
    --svg curves.svg --svg-fields fields.svg --exponent-csv exponent.csv \
    --svg-exponent exponent.svg --universal-csv universal.csv \
    --svg-universal universal.svg "${report_options[@]}" >summary.txt) ||
    fail "korvelin-report by hand"
  (cd "$work/hand" && ls) >"$work/hand.list"
  (cd "$work/study" && ls | grep -vx index.html) >"$work/study.list"
  cmp -s "$work/hand.list" "$work/study.list" ||
    fail "the study's files differ from the hand-made ones: $(diff "$work/hand.list" "$work/study.list" | tr '\n' ' ')"
  while read -r file; do
    cmp "$work/hand/$file" "$work/study/$file" || fail "$file differs from the hand-made one"
  done <"$work/hand.list"
  echo "$(wc -l <"$work/hand.list") files byte for byte as by hand, KORVELIN.dat among them"

  page=$work/study/index.html
  bash "$here/check_links.sh" "$page" || fail "links of the page"
  # What the page must show, from the files it was made of: the mass, each
  # isotherm file, every row of the table, the figures, the order and the
  # spread as the report gives them.
  has study/index.html "a sample of 0.0123 g from 21 isotherms and 21 exports"
  while read -r name; do
    has study/index.html ">$name</a>"
  done < <(grep -o 'T[0-9.]*K\.dat' "$work/study/KORVELIN.inp")
  tail -n +2 "$work/study/KORVELIN.dat" | tr -d '\r' | while read -r t cells; do
    grep -qF "<td class=\"num\">$t</td>" "$page" || fail "table row $t missing"
  done || exit 1
  has study/index.html "rising sweep 1 (lines 12-67) from zero field, 56 points"
  peak=$(awk -F, 'NR == 6 {printf "%.3f", $2}' "$work/study/figures.csv")
  has study/index.html "<td class=\"num\">$peak</td>"
  order=$(grep '^transition order:' "$work/study/summary.txt")
  spread=$(grep '^universal curve:' "$work/study/summary.txt")
  has study/index.html "$order"
  has study/index.html "$spread"
  for plot in curves fields exponent universal; do
    has study/index.html "<img src=\"./$plot.svg\""
  done
  ;;

one-isotherm)
  run 1 "${example_options[@]}" --out "$work/study" "$example/gd_290.0K.dat"
  # prep's findings as check gives them, then convert's reason.
  has stderr "$example/gd_290.0K.dat: warning: no sample mass in the header"
  has stderr "error: only one isotherm (at 289.994 K)"
  has stderr "korvelin-study: convert refused the exports: no study made"
  [ ! -e "$work/study" ] || fail "convert refused, yet $work/study was made"
  ;;

korvelin-error)
  # 1e-40 g is a float korvelin holds (below the normal range): dividing by
  # it overflows in the first cell, after the heading is written.
  run 1 --mass 1e-40 --fields 1,2 --out "$work/study" \
    "$example/gd_290.0K.dat" "$example/gd_292.5K.dat" "$example/gd_295.0K.dat"
  has stderr "run-time error M6104: MATH"
  has stderr "- floating-point error: overflow"
  has stderr "korvelin ended with status 1; no page written"
  grep -qF "run-time error M6104" "$work/study/console.log" ||
    fail "console.log lacks korvelin's report"
  [ -f "$work/study/KORVELIN.dat" ] || fail "korvelin's partial table is gone"
  for file in index.html summary.txt figures.csv; do
    [ ! -e "$work/study/$file" ] || fail "$file written after a run-time error"
  done
  ;;

stale-folder)
  mkdir -p "$work/study/KORVELIN.dat"
  echo keep >"$work/study/KORVELIN.dat/inside"
  echo '<p>old results</p>' >"$work/study/index.html"
  run 1 "${example_options[@]}" --force --out "$work/study" "$example"/gd_*.dat
  has stderr "run-time error F6414"
  [ ! -e "$work/study/index.html" ] || fail "the earlier page is still there"
  [ "$(cat "$work/study/KORVELIN.dat/inside")" = keep ] || fail "a file of the folder changed"
  ;;

folder-in-use)
  mkdir -p "$work/study"
  echo keep >"$work/study/notes.txt"
  run 1 "${example_options[@]}" --out "$work/study" "$example"/gd_*.dat
  has stderr "korvelin-study: $work/study holds files; name a new or empty folder, or give --force"
  [ "$(ls "$work/study")" = notes.txt ] || fail "the folder was written to"
  [ ! -s "$work/stdout" ] || fail "work done before the refusal"
  # A file where the folder should be.
  run 1 "${example_options[@]}" --out "$work/study/notes.txt" "$example"/gd_*.dat
  has stderr "is not a folder"
  ;;

usage)
  # ARGS | the message expected on standard error
  while IFS='|' read -r args message; do
    read -ra words <<<"$args"
    run 2 "${words[@]}" "$example/gd_290.0K.dat" "$example/gd_292.5K.dat"
    has stderr "$message"
    [ ! -e "$work/study" ] || fail "$args: $work/study was made"
  done <<EOF_CASES
--mass 0.0123 --out $work/study --bogus 1|korvelin-study: unknown option --bogus
--mass 0.0123|korvelin-study: --out DIR is needed
--mass 0.0123 --out $work/study --universal-level 1.5|option '--universal-level' needs a number between 0 and 1, not '1.5'
--mass 0.0123 --out $work/study --fields 1,x|korvelin-prep: --fields needs a number above zero, not "x"
--mass 0.0123 --out $work/study --temperature-range 300:200|korvelin-prep: --temperature-range needs LOW:HIGH
--mass 0.0123 --out=$work/study --force=yes|korvelin-study: --force takes no value
EOF_CASES
  ;;

lookup)
  # A copy of the program alone in a folder, and a stand-in korvelin on
  # PATH that leaves a mark and runs the real one.
  mkdir -p "$work/alone" "$work/standin"
  cp "$study" "$work/alone/korvelin-study"
  printf '#!/bin/sh\necho ran >>"%s"\nexec "%s" "$@"\n' "$work/mark" "$korvelin" \
    >"$work/standin/korvelin"
  chmod +x "$work/standin/korvelin"
  study=$work/alone/korvelin-study
  PATH="$work/missing:$work/standin:/usr/bin:/bin" \
    run 0 "${example_options[@]}" --out "$work/study" "$example"/gd_2[79]*.dat
  has stdout "korvelin: running $work/standin/korvelin in"
  [ "$(cat "$work/mark")" = ran ] || fail "the stand-in on PATH did not run once"
  PATH="/usr/bin:/bin" run 1 "${example_options[@]}" --out "$work/other" \
    "$example"/gd_2[79]*.dat
  has stderr "korvelin-study: korvelin not found beside korvelin-study nor on PATH"
  [ ! -e "$work/other" ] || fail "work done without korvelin"
  ;;

*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
