#!/usr/bin/env bash
# Side-by-side benchmark of korvelin-prep on a swept study in one export.
#
#   bash bench/run_prep_benchmark.sh [--runs N] [--huge]
#
# Builds the Release preset "bench", generates two cases into
# build/bench-data (again whenever the generator is newer):
#   prep-filled  100 isotherms of 2,001 rows in 80 columns, every cell after
#                the instrument's own filled, about 240 MB: the shape the
#                targets are set on;
#   prep         100 isotherms of 5,521 rows in 85 columns, many of them
#                empty, about 250 MB: rows as a real export leaves them,
#                three times as many per megabyte;
# and prints for each the median wall time, CPU time and peak resident
# memory over N runs (default 3) of:
#   bound      read_bound over the whole export, 64 KiB per read, line ends
#              found with memchr and nothing else;
#   pandas     bench/pandas_usecols.py: pandas.read_csv(usecols=) of the
#              field, temperature and moment columns (Debian's python3-pandas
#              under /usr/bin/python3);
#   check      korvelin-prep check EXPORT (exit status 1, "no sample mass",
#              counts as a finished run);
#   convert    korvelin-prep convert --mass 0.0123 --out DIR EXPORT;
# and the targets: check and convert each at most pandas / 3 and at most
# 3 x bound, peak resident memory at most 64 MiB. --huge adds
# "prep-filled-huge" (8,001 rows per isotherm) and "prep-huge" (20,701), each
# about 1 GB (and 1 GB of disk), run once, where only the memory target is
# checked.
#
# The machine is shared: when the load average is above the number of CPUs,
# compare the CPU column and run again.

set -euo pipefail

runs=3
cases=(prep-filled prep)
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --huge) cases+=(prep-filled-huge prep-huge); shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "run_prep_benchmark.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
data="$root/build/bench-data"
python=/usr/bin/python3

cd "$root"
log="$(mktemp)"
scratch="$(mktemp -d)"
trap 'rm -rf "$log" "$scratch"' EXIT
if ! { [[ -f "$build/build.ninja" ]] || cmake --preset bench; } >"$log" 2>&1 ||
   ! cmake --build "$build" --target korvelin-prep generate_exports read_bound run_timed >>"$log" 2>&1; then
  cat "$log" >&2
  echo "run_prep_benchmark.sh: the build failed" >&2
  exit 1
fi

prep="$build/tools/prep/korvelin-prep"
generate="$build/bench/generate_exports"
bound="$build/bench/read_bound"
timed="$build/bench/run_timed"

pandas=1
if ! "$python" -c 'import pandas' 2>/dev/null; then
  echo "note: $python cannot import pandas (apt-get install python3-pandas);" \
       "pandas column skipped" >&2
  pandas=0
fi

prepare() {
  local name="$1" dir="$data/$1"
  if [[ ! -f "$dir/bench-manifest.txt" || "$generate" -nt "$dir/bench-manifest.txt" ]]; then
    rm -rf "$dir"
    echo "generating $name ..." >&2
    "$generate" "$name" "$dir" >/dev/null
  fi
}

# check exits 1 when it finds a problem; the generated export names no mass.
cat >"$scratch/check.sh" <<'SH'
"$@"
status=$?
[ "$status" -le 1 ]
SH

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
verdict() {  # value limit
  awk -v v="$1" -v l="$2" 'BEGIN { if (v == "-") print "n/a"; else print (v <= l ? "met" : "MISSED") }'
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)   runs: $runs   $(nproc) CPUs"
targets=()
for name in "${cases[@]}"; do
  prepare "$name"
  dir="$data/$name"
  export_file="$(ls "$dir"/*.dat)"
  size="$(stat -c %s "$export_file")"
  # read_bound finds the files named in a manifest beside it.
  printf '%s %s\n' "$(basename "$export_file")" "$size" >"$dir/whole-file-manifest.txt"
  n=$runs
  huge=0
  [[ "$name" == *-huge ]] && huge=1
  [[ $huge -eq 1 ]] && n=1
  echo
  echo "$name: $(basename "$export_file"), $(awk -v b="$size" 'BEGIN { printf "%.1f", b / 1e6 }') MB"
  printf '%-8s %10s %10s %10s\n' "" "wall s" "CPU s" "peak MiB"
  declare -A wall=() cpu=() rss=()
  row() {
    local label="$1" out med peak c
    shift
    out="$("$timed" -n "$n" -C "$dir" -- "$@")"
    read -r med _ _ peak c <<<"$out"
    wall[$label]="$med"; cpu[$label]="$c"; rss[$label]="$peak"
    printf '%-8s %10.3f %10.3f %10s\n' "$label" "$med" "$c" "$(mib "$peak")"
  }
  row bound "$bound" "$dir/whole-file-manifest.txt" 65536
  if [[ $pandas -eq 1 && $huge -eq 0 ]]; then
    row pandas "$python" "$root/bench/pandas_usecols.py" "$export_file"
  fi
  row check sh "$scratch/check.sh" "$prep" check "$export_file"
  rm -rf "$scratch/out"
  row convert sh -c 'rm -rf "$0" && "$1" convert --mass 0.0123 --out "$0" "$2"' \
    "$scratch/out" "$prep" "$export_file"
  for command in check convert; do
    if [[ $huge -eq 0 ]]; then
      if [[ $pandas -eq 1 ]]; then
        r="$(ratio "${wall[$command]}" "${wall[pandas]}")"
        targets+=("$name: $command/pandas $r <= 0.33: $(verdict "$r" 0.3334)")
      fi
      r="$(ratio "${wall[$command]}" "${wall[bound]}")"
      targets+=("$name: $command/bound $r <= 3: $(verdict "$r" 3)")
    fi
    targets+=("$name: $command peak $(mib "${rss[$command]}") MiB <= 64 MiB: $(verdict "${rss[$command]}" 65536)")
  done
done

echo
echo "targets (wall time):"
printf '  %s\n' "${targets[@]}"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
