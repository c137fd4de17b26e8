#!/usr/bin/env bash
# What check says korvelin reads, against korvelin itself: korvelin runs on
# the export for one temperature, and the number of points it logs must be
# the number check reports for that temperature; check's exit status says
# whether korvelin reads the export as meant.
#
#   e2e_reading_test.sh KORVELIN KORVELIN_PREP WORK_DIR EXPORT TEMPERATURE \
#     STATUS [CHECK_OPTION]...
set -u
korvelin=$1 prep=$2 work=$3 export=$4 temperature=$5 expected_status=$6
shift 6

fail() {
  echo "FAIL: $*"
  exit 1
}

name=$(basename "$export")
rm -rf "$work"
mkdir -p "$work"
cp "$export" "$work/$name"
cd "$work" || exit 1
printf '1\r\n0 1\r\n\r\n%s\r\n%s\r\n' "$temperature" "$name" >KORVELIN.inp

"$korvelin" </dev/null >korvelin.log 2>&1 || fail "korvelin ended with status $?"
logged=$(grep -a 'No puntos totales:' korvelin.log | tr -d '\r' | awk '{ print $NF }')

status=0
"$prep" check "$@" --control KORVELIN.inp "$name" >check.txt 2>&1 || status=$?
"$prep" check "$@" --control KORVELIN.inp --json "$name" >check.json 2>&1
cat check.txt
said=$(grep -o '"korvelin":{"temperature":[^,]*,"points":[0-9]*' check.json |
  sed 's/.*"points"://')

echo "korvelin accepts ${logged:-?} points at $temperature K; check says ${said:-?}"
[ -n "$logged" ] || fail "korvelin logged no count"
[ "$logged" = "$said" ] || fail "check's count differs from korvelin's"
[ "$status" -eq "$expected_status" ] ||
  fail "check exit status $status, expected $expected_status"
echo "ok: $name"
