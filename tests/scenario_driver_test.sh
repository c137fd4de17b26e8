#!/usr/bin/env bash
# The scenarios that run as an ordinary user must pass wherever the program
# lies: here it sits in a folder only its owner may enter, as a build folder
# in root's home or cache does.
#
#   scenario_driver_test.sh PROGRAM SCENARIOS_DIR
set -u
if [ "$(id -u)" != 0 ]; then
  echo "not root: the scenarios run as the current user anyway"
  exit 77
fi
hidden=$(mktemp -d)
trap 'rm -rf "$hidden"' EXIT
chmod 700 "$hidden"
cp "$1" "$hidden/"
program="$hidden/$(basename "$1")"
status=0
for marker in "$2"/*/unprivileged; do
  scenario=$(dirname "$marker")
  if ! bash "$(dirname "$0")/run_scenario.sh" "$program" "$scenario"; then
    echo "FAILED with the program in an unreachable folder: $(basename "$scenario")"
    status=1
  fi
done
exit "$status"
