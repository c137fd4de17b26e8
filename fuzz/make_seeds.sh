#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/ from the
# end-to-end scenarios, an excerpt of the example data and the edge cases
# of the reading and editing rules and of the result table. The corpora are kept in the repository;
# run this again only to refresh them after the scenarios change.
#
#   fuzz/make_seeds.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/fuzz/corpus
scenarios=$root/tests/scenarios
gd=$root/examples/gd
report_e2e=$root/tools/report/e2e

rm -rf "$corpus"
mkdir -p "$corpus/reader" "$corpus/editing" "$corpus/run" "$corpus/report" "$corpus/prep"

# Bytes of a file, ending in LF so that a part marker after it starts a line.
with_line_end() {
  cat "$1"
  if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    printf '\n'
  fi
}

# ---- fuzz_run: one seed per scenario ---------------------------------------
# Folder set-ups the scenarios make with a prepare script, as part flags or
# planted faults; a hard link has no counterpart in the memory folder.
declare -A flags=(
  [open-directory/isodir]=$'\td'
  [open-no-permission/secret.dat]=$'\trw'
  [readonly-isotherm-read/iso_a.dat]=$'\tr'
  [readonly-isotherm-read/iso_b.dat]=$'\tr'
  [readonly-result-table/KORVELIN.dat]=$'\tr'
)
for dir in "$scenarios"/*/; do
  name=$(basename "$dir")
  {
    if [ -f "$dir/input/KORVELIN.inp" ]; then
      with_line_end "$dir/input/KORVELIN.inp"
    fi
    for file in "$dir"/input/*; do
      [ -f "$file" ] || continue
      base=$(basename "$file")
      [ "$base" = KORVELIN.inp ] && continue
      printf -- '--- %s%s\n' "$base" "${flags[$name/$base]:-}"
      with_line_end "$file"
    done
    if [ "$name" = open-directory ]; then
      printf -- '--- isodir\td\n'
    fi
    if [ "$name" = result-table-disk-full ]; then
      printf -- '--- <faults>\nc0\n'
    fi
    if [ -f "$dir/stdin" ]; then
      printf -- '--- <stdin>\n'
      with_line_end "$dir/stdin"
    fi
    if [ -f "$dir/args" ]; then
      printf -- '--- <args>\n'
      with_line_end "$dir/args"
    fi
  } >"$corpus/run/$name"
done

# The example data: three temperatures, each file cut to its header and the
# first low-field measurements.
{
  printf '0.0123\n5 1\n1.0 2.0 3.0 4.0 5.0\n'
  for t in 270.0 272.5 275.0; do
    printf '%s\ngd_%sK.dat\n' "$t" "$t"
  done
  for t in 270.0 272.5 275.0; do
    printf -- '--- gd_%sK.dat\n' "$t"
    head -n 18 "$gd/gd_${t}K.dat"
  done
} >"$corpus/run/example-gd-excerpt"

# The transcript scenario again with every kind of fault, with replies typed
# at a terminal (one of them a command), and with names from the arguments.
base=$corpus/run/one-isotherm-transcript
for fault in r1 R2 w1:0:f w1:17:d w1:5:n w1:9:o t1 i1 x m1 c30 s1 s7; do
  { cat "$base"; printf -- '--- <faults>\n%s\n' "$fault"; } >"$corpus/run/fault-${fault//:/-}"
done
{ cat "$base"; printf -- '--- <tty>\n\ndir /w\n\n'; } >"$corpus/run/pause-command-at-terminal"
{
  printf '1.0\n1 -1\n2.0\n300\n\n302\n \n'
  printf -- '--- a.dat\n,,0,300,0\n,,20000,300,2\n,,10000,300,1\n'
  printf -- '--- b.dat\n,,0,302,0\n,,20000,302,1\n,,10000,302,0.5\n'
  printf -- '--- <args>\na.dat\n\n--- <stdin>\nb.dat\n\n\n\n'
} >"$corpus/run/names-from-arguments-and-prompt"

# One export named for several temperatures, long enough that later opens
# pass over runs of its sets: isotherms of 70 rows at 300, 301 and 302 K
# with empty cells and words in between, read in a scrambled order.
{
  printf '1.0\n2 1\n1.0 2.0\n302\ns.dat\n300\ns.dat\n301.2\ns.dat\n300.5\ns.dat\n'
  printf -- '--- s.dat\n[Data]\n'
  for t in 300 301 302; do
    for r in $(seq 0 69); do
      h=$(( r < 35 ? r * 600 : (69 - r) * 600 ))
      case $(( r % 9 )) in
        3) printf ',,%d,,%d.%d\n' "$h" $(( 2 * t - r )) "$r" ;;
        5) printf 'w,,%d,%d.01,\n' "$h" "$t" ;;
        *) printf ',,%d,%d.0%d,%d.%d\n' "$h" "$t" $(( r % 3 )) $(( 2 * t - r )) "$r" ;;
      esac
    done
  done
} >"$corpus/run/study-one-file-many-temperatures"

# ---- fuzz_reader: header (driver, failure, schedule) and bytes --------------
# byte 0: 0 isotherm reader, 1 the same and then many temperatures at once
# against each alone, 2 control file, 3 mixed schedule; +4 read from the
# console; +8 a read failure at request byte 1, +16 permanent; +32 times 1
# to 7: short reads. Byte 3 +128: a NaN among the many temperatures.
reader_seed() {  # name, header as \x escapes, file
  { printf '%b' "$2"; cat "$3"; } >"$corpus/reader/$1"
}
edge=$(mktemp)
trap 'rm -f "$edge"' EXIT
{
  printf ',12345.6,1000.0,300.0,0.00123,7.5,8\r\n'
  printf '12345.6,,1000,300,1.2E-3,9\r\n'
  printf '1 , 2 ,3  ,4 ,\t5\r\n'
  printf '1,2,3\r\n4,5,6\r\n'
  printf '1,2,3/\r\n'
  printf '[Header]\r\nINFO,Temperature,300\r\n1,2,3,4,5\r\n'
  printf '1;2;3;4;5\r\n3*2.5,1,2\r\n2*,1,2,3\r\n\r\n   \r\n'
  printf '1,2\r3,4,5\n6,7,8\n'
  printf "(1,2) 'a''b' \"q\" 16#FF #10 +3 -2147483648 1.5+3 2.5-2 1.5D-3 5. .5 -.5E1\n"
  printf '1e-50 3.40282346e38 1e39 3.4028235e38 1*,2 *5 0*1 2*3*4 1e400\n'
  printf '0.5 ! mass\n0.5!mass\n\xef\xbb\xbf1.0\n\x1a\n1,2,3'
} >"$edge"
reader_seed edge-isotherm '\x00\x00\x00\x00' "$edge"
reader_seed edge-schedule '\x03\x00\xe4\x1b' "$edge"
reader_seed edge-console '\x04\x00\x00\x00' "$edge"
reader_seed edge-failure '\x0b\x02\x39\xc6' "$edge"
reader_seed edge-console-failure '\x1f\x01\x93\x4e' "$edge"
reader_seed edge-one-byte-reads '\x20\x00\x00\x00' "$edge"
reader_seed edge-schedule-seven-byte-reads '\x83\x00\xe4\x1b' "$edge"
reader_seed edge-console-three-byte-reads '\x64\x00\x00\x00' "$edge"
for dir in reading-isotherm-records one-isotherm-transcript error-control-z-after-names \
  names-blank-args-and-prompt table-integration-cases error-too-many-fields; do
  for file in "$scenarios/$dir"/input/*; do
    base=$(basename "$file")
    if [ "$base" = KORVELIN.inp ]; then
      reader_seed "control-$dir" '\x02\x03\x00\x00' "$file"
      reader_seed "control-schedule-$dir" '\x03\x00\x1e\x87' "$file"
    else
      reader_seed "isotherm-$dir-$base" '\x00\x00\x00\x00' "$file"
    fi
  done
done
head -n 14 "$gd/gd_270.0K.dat" >"$edge"
reader_seed example-gd-head '\x00\x00\x00\x00' "$edge"
reader_seed example-gd-head-failure '\x08\x02\x00\x00' "$edge"
# Records that cross the 1024-byte blocks.
{
  printf ',1,%s,300,0.5\n' "$(printf '0%.0s' {1..1030})"
  printf '%*s1,2,3,4,5\n' 1015 ''
  printf '%*sname-over-a-block-boundary\n' 1000 ''
} >"$edge"
reader_seed long-records '\x00\x00\x00\x00' "$edge"
reader_seed long-records-schedule '\x03\x00\xff\xc3' "$edge"
reader_seed long-records-failure '\x1b\x02\xff\xff' "$edge"
reader_seed long-records-short-reads '\xc3\x00\x39\xc6' "$edge"
# Three isotherms one after the other, with empty values, a slash and a
# NaN temperature among the sets; read at many temperatures at once.
for t in 250 260 270; do
  for k in $(seq 0 40); do
    case $(( k % 7 )) in
      1) printf ',,,%d.01,0.%d\r\n' "$t" "$k" ;;
      2) printf ',,%d,/\r\n' $(( 100 * k )) ;;
      3) printf ',,%d,NaN,0.%d\r\n' $(( 100 * k )) "$k" ;;
      *) printf ',,%d,%d.01,0.%d\r\n' $(( 100 * k )) "$t" "$k" ;;
    esac
  done
done >"$edge"
reader_seed many-temperatures '\x01\x00\x00\x00' "$edge"
reader_seed many-temperatures-nan '\x01\x00\x00\x80' "$edge"
reader_seed many-temperatures-failure '\x09\x30\x00\x00' "$edge"
reader_seed many-temperatures-short-reads '\x61\x00\x04\x01' "$edge"

# ---- fuzz_editing: float bits, width, decimals, digits, integer -------------
# The values of the editing tables, each in one of the program's fields.
values=(
  0000003f 0000803f 33332b40 0000003e 000000be 00000000 17b7d1b9 52491dba
  c9e57f3f e1fac742 0000c842 b6e64046 3eb49649 38b496c9 7f96184b 8096184b
  0050c347 2bbea13a 00009643 000020c0 71fdc742 ffff7f7f 01000000 00008000
  0000807f 000080ff 0000c0ff 0100807f 0000c07f
)
fields=("\x05\x02" "\x08\x03" "\x0b\x03")
n=0
for bits in "${values[@]}"; do
  escaped=$(printf '%s' "$bits" | sed 's/../\\x&/g')
  field=${fields[$((n % 3))]}
  printf '%b' "$escaped$field\\x07\\xff\\xff\\xff\\x7f" >"$corpus/editing/value-$bits"
  n=$((n + 1))
done
printf '%b' '\x00\x00\x00\x00\x05\x02\x00\x00\x00\x00\x80' >"$corpus/editing/int-min"

# ---- fuzz_report: command line, then the table and other files as parts -------
# Every output, so that each seed reaches every writer.
all_outputs=$'--csv\nfigures.csv\n--svg\ncurves.svg\n--svg-fields\nfields.svg
--exponent-csv\nn.csv\n--svg-exponent\nn.svg\n--universal-csv\nuniversal.csv
--svg-universal\nuniversal.svg\n'
report_seed() {  # name, command line (one argument a line), then NAME FILE pairs
  local name=$1 arguments=$2
  shift 2
  {
    printf '%s' "$arguments"
    while [ "$#" -gt 0 ]; do
      printf -- '--- %s\n' "$1"
      # The last part runs to the end of the input: a table that stops
      # without its line end keeps it that way.
      if [ -z "$2" ]; then
        :
      elif [ "$#" -gt 2 ]; then
        with_line_end "$2"
      else
        cat "$2"
      fi
      shift 2
    done
  } >"$corpus/report/$name"
}
# The tables of the end-to-end tests; gd_example.dat is what korvelin writes
# for the example, which also gives the control file.
for table in "$report_e2e"/*.dat; do
  report_seed "e2e-$(basename "$table" .dat)" "$all_outputs" KORVELIN.dat "$table"
done
report_seed example-with-control $'--inp\nKORVELIN.inp\n'"$all_outputs" \
  KORVELIN.dat "$report_e2e/gd_example.dat" KORVELIN.inp "$gd/KORVELIN.inp"
report_seed example-level-0.75 $'--universal-level=0.75\n--universal-csv=u.csv\n--svg-universal=u.svg\n' \
  KORVELIN.dat "$report_e2e/gd_example.dat"
for control in "$report_e2e"/*.inp; do
  report_seed "control-$(basename "$control" .inp)" $'--inp\nKORVELIN.inp\n--csv\nfigures.csv\n' \
    KORVELIN.dat "$report_e2e/gd_example.dat" KORVELIN.inp "$control"
done

# Edge tables, cut to what each shows.
edge_table() {  # name, table bytes (printf format)
  printf "$2" >"$edge"
  report_seed "edge-$1" "$all_outputs" KORVELIN.dat "$edge"
}
row=' 290.000         .500        4.000\r\n'
edge_table hidden-field-and-asterisks \
  ' T/B             1.00         2.00        *****\r\n 290.000         .500        4.000         .100\r\n 292.500        2.000        5.000         .200\r\n 295.000        4.000        6.000         .300\r\n 297.500        1.000        2.000  ***********\r\n'
edge_table inverse-and-sign-change \
  ' T/B             1.00         2.00\r\n 290.000        -.500         .400\r\n 292.500       -4.000         .100\r\n 295.000       -2.000        -.300\r\n 297.500        -.100       -1.000\r\n'
edge_table falling-temperatures-lf \
  ' T/B             1.00         2.00\n 297.500         .100         .300\n 295.000        1.000        2.000\n 292.500         .400        1.000\n'
edge_table one-row " T/B             1.00         2.00\r\n$row"
edge_table heading-only ' T/B             1.00         2.00\r\n'
edge_table no-fields ' T/B    \r\n 290.000\r\n 292.500\r\n'
edge_table zero-column \
  ' T/B             1.00         2.00\r\n 290.000         .000         .100\r\n 292.500         .000         .300\r\n'
edge_table extremes \
  ' T/B             -.01        99.99\r\n********  ***********  99999999.999\r\n-999.999  -9999999.999         .001\r\n9999.999         .001  ***********\r\n'
edge_table partial-cell " T/B             1.00         2.00\r\n$row 292.500         .600       "

# Names that need escaping, options in every spelling, and the failures.
report_seed names-to-escape $'--svg\n<a&b>"c\'.svg\n--csv\nx,"y".csv\n--\n-&<T>.dat\n' \
  '-&<T>.dat' "$report_e2e/first_order.dat"
report_seed usage-error $'--csv\n' KORVELIN.dat "$report_e2e/gd_example.dat"
report_seed help $'--help\n'
report_seed version $'-V\n'
report_seed missing-table ''
report_seed unwritable-outputs $'--csv\nro.csv\n--svg\ndir\n--exponent-csv\nno/such.csv\n' \
  KORVELIN.dat "$report_e2e/gd_example.dat" $'ro.csv\tr' /dev/null $'dir\td' ''
report_seed unreadable-inputs $'--inp\ncontrol\nsecret.dat\n' \
  $'secret.dat\tw' "$report_e2e/gd_example.dat" $'control\td' ''
printf 'o f\n' >"$edge"
report_seed disk-full-and-console $'--svg-fields\nf.svg\n' \
  KORVELIN.dat "$report_e2e/gd_example.dat" '<faults>' "$edge"

# ---- fuzz_prep: command line, then the exports as parts --------------------
# The real exports are wide (about 90 columns) and long (up to 7,000 rows);
# a seed keeps their header, their first six columns and every k-th row, so
# that each seed still holds several isotherms and both sweep directions in
# a few kilobytes. They carry the real exports' licence beside them, in
# fuzz/corpus/LICENSE-prep-seeds (outside the target's own folder, so that
# the fuzzer does not take it for an input).
real=$root/tests/data/real
prep_cases=$root/tools/prep/testdata/cases
excerpt() {  # FILE ROWS SPAN [short [narrow]]: header, titles and ROWS of the first SPAN rows
  # "short" keeps of the header only its section marks and the sample's
  # mass and volume; "narrow" only the temperature, field and moment
  # columns.
  awk -v rows="$2" -v span="${3:-1000000}" -v short="${4:-}" -v narrow="${5:-}" '
    { sub(/\r$/, "") }
    data == 0 {
      sub(/[\t,]+$/, "")
      if (short == "" || $0 ~ /^\[/ || $0 ~ /SAMPLE_(MASS|VOLUME)$/) print
      if ($0 ~ /^\[Data\]/) data = 1
      next
    }
    data == 1 { line[++n] = $0; next }
    END {
      sep = index(line[1], "\t") ? "\t" : ","
      # The columns prep looks at: comment, time, field, temperature, the
      # moments and the mass.
      count = split(line[1], cell, sep)
      for (c = 1; c <= count; ++c) {
        if (narrow == "" && cell[c] ~ /^(Comment|Time|Temperature|Magnetic Field|Moment|DC Moment Free|DC Moment Fixed Ctr \(|Mass)/ ||
            narrow != "" && cell[c] ~ /^(Temperature|Magnetic Field|Moment \()/) {
          keep[++kept] = c
        }
      }
      if (span < n) n = span
      step = int((n - 1) / rows); if (step < 1) step = 1
      for (i = 1; i <= n; i += (i == 1 ? 1 : step)) {
        split(line[i], cell, sep)
        out = cell[keep[1]]
        for (k = 2; k <= kept; ++k) out = out sep cell[keep[k]]
        print out
      }
    }' "$1"
}
# The excerpts are copies of MIT-licensed files: the licence goes with them.
cp "$real/LICENSE" "$corpus/LICENSE-prep-seeds"
prep_seed() {  # name, command line, then NAME CONTENT-FILE pairs
  local name=$1 arguments=$2
  shift 2
  {
    printf '%s' "$arguments"
    while [ "$#" -gt 0 ]; do
      printf -- '--- %s\n' "$1"
      with_line_end "$2"
      shift 2
    done
  } >"$corpus/prep/$name"
}
scratch=$(mktemp -d)
trap 'rm -rf "$edge" "$scratch"' EXIT
piece=$scratch/piece
other=$scratch/other
for export in "$real"/*.dat; do
  base=$(basename "$export" .dat)
  # The first three isotherms of mvsh1 are its first 3,400 rows.
  excerpt "$export" 100 3400 >"$piece"
  prep_seed "check-$base" $'check\nexport.dat\n' export.dat "$piece"
  case $base in
    mvsh*|Pd_std*) prep_seed "convert-$base" $'convert\n--out\nout\nexport.dat\n' export.dat "$piece" ;;
  esac
done
# Temperature sweeps at three fields, each file one sweep.
for base in fc7 fc8 fc9; do
  excerpt "$real/$base.dat" 40 >"$scratch/$base"
done
prep_seed convert-temperature-sweeps \
  $'convert\n--from-temperature-sweeps\n--temperatures\n5:300:5\n--out\nout\nfc7.dat\nfc8.dat\nfc9.dat\n' \
  fc7.dat "$scratch/fc7" fc8.dat "$scratch/fc8" fc9.dat "$scratch/fc9"
excerpt "$real/mvsh1.dat" 100 3400 >"$piece"
prep_seed convert-options $'convert\n--mass\n19.8\n--mass-unit\nmg\n--branch\n1\n--fields\n1,2,3\n--sweep\ndown\n--out\nout\nexport.dat\n' export.dat "$piece"
prep_seed convert-demag $'convert\n--demag-prism\n0.25,2.49,2.5\n--density\n7.9\n--temperature-range\n2:40\n--force\n--out\n.\nexport.dat\n' export.dat "$piece"
prep_seed check-json-control $'check\n--json\n--control\nKORVELIN.inp\n--round-step\n0.5\nexport.dat\n' \
  export.dat "$piece" KORVELIN.inp "$root/examples/gd/KORVELIN.inp"
excerpt "$real/mvsh2.dat" 100 >"$other"
prep_seed convert-two-exports $'convert\n--cluster-gap\n0.5\n--mass\n0.01\n--out\nsub/out\na.dat\nb.dat\n' a.dat "$piece" b.dat "$other"
for case_file in "$prep_cases"/*.dat; do
  prep_seed "case-$(basename "$case_file" .dat)" $'check\nexport.dat\n' export.dat "$case_file"
done
prep_seed usage-error $'convert\n--branch\nzero\nexport.dat\n' export.dat "$piece"
prep_seed output-is-input $'convert\n--force\n--out\n.\nexport.dat\n' export.dat "$piece"
# The fuzzer reads no more of a seed than its largest input (4096 bytes):
# of the seeds above it sees the real header and the first rows, never a
# second export, a control file or a second isotherm. These hold the same
# data with the header cut to what prep reads and fewer rows, so that whole
# runs of several isotherms, exports and temperature sweeps fit.
small_seeds=()
small_seed() {
  prep_seed "$@"
  small_seeds+=("$1")
}
excerpt "$real/mvsh1.dat" 30 3400 short >"$piece"
small_seed convert-mvsh1-small $'convert\n--out\nout\nexport.dat\n' export.dat "$piece"
small_seed convert-options-small $'convert\n--mass\n19.8\n--mass-unit\nmg\n--branch\n1\n--fields\n1,2,3\n--sweep\ndown\n--out\nout\nexport.dat\n' export.dat "$piece"
small_seed convert-demag-small $'convert\n--demag-prism\n0.25,2.49,2.5\n--density\n7.9\n--temperature-range\n2:40\n--force\n--out\n.\nexport.dat\n' export.dat "$piece"
excerpt "$real/mvsh1.dat" 14 3400 short >"$piece"
excerpt "$real/mvsh2.dat" 14 1000000 short >"$other"
small_seed convert-two-exports-small $'convert\n--cluster-gap\n0.5\n--mass\n0.01\n--out\nsub/out\na.dat\nb.dat\n' a.dat "$piece" b.dat "$other"
excerpt "$real/mvsh1.dat" 25 3400 short >"$piece"
small_seed check-json-control-small $'check\n--json\n--control\nKORVELIN.inp\n--round-step\n0.5\nexport.dat\n' \
  export.dat "$piece" KORVELIN.inp "$root/examples/gd/KORVELIN.inp"
for base in fc7 fc8 fc9; do
  excerpt "$real/$base.dat" 9 1000000 short >"$scratch/$base"
done
small_seed convert-temperature-sweeps-small \
  $'convert\n--from-temperature-sweeps\n--temperatures\n5:300:5\n--out\nout\nfc7.dat\nfc8.dat\nfc9.dat\n' \
  fc7.dat "$scratch/fc7" fc8.dat "$scratch/fc8" fc9.dat "$scratch/fc9"
small_seed check-temperature-sweeps-small $'check\nfc7.dat\nfc8.dat\nfc9.dat\n' \
  fc7.dat "$scratch/fc7" fc8.dat "$scratch/fc8" fc9.dat "$scratch/fc9"
# A large export is read in blocks and in two halves; fuzz_prep checks
# each check again so, which splits the rows after the first 50 (those
# are read to judge the separator): rows short enough that more than 50
# fit.
excerpt "$real/mvsh1.dat" 90 3400 short narrow >"$piece"
small_seed check-mvsh1-narrow $'check\nexport.dat\n' export.dat "$piece"
# korvelin reads at most 100 points of a file: check warns of the rows past
# them and convert thins a longer branch down to 100. A branch that long
# fits 4096 bytes only as the rising part of one loop, every second row,
# with its numbers cut to six digits; the rest of that loop and a second
# isotherm are sampled sparsely.
dense_rows() {  # FILE FROM:TO:STEP...: the short header, the temperature,
  # field and moment titles, and those rows of the table (its titles are
  # row 1), numbers to six significant digits.
  local file=$1
  shift
  awk -v ranges="$*" '
    { sub(/\r$/, "") }
    data == 0 {
      sub(/[\t,]+$/, "")
      if ($0 ~ /^\[/ || $0 ~ /SAMPLE_(MASS|VOLUME)$/) print
      if ($0 ~ /^\[Data\]/) data = 1
      next
    }
    data == 1 { line[++n] = $0; next }
    END {
      sep = index(line[1], "\t") ? "\t" : ","
      count = split(line[1], cell, sep)
      for (c = 1; c <= count; ++c) {
        if (cell[c] ~ /^(Temperature|Magnetic Field|Moment \()/) keep[++kept] = c
      }
      out = cell[keep[1]]
      for (k = 2; k <= kept; ++k) out = out sep cell[keep[k]]
      print out
      split(ranges, range, " ")
      for (r = 1; r in range; ++r) {
        split(range[r], part, ":")
        for (i = part[1]; i <= part[2] && i <= n; i += part[3]) {
          split(line[i], cell, sep)
          out = ""
          for (k = 1; k <= kept; ++k) {
            value = cell[keep[k]]
            out = out (k > 1 ? sep : "") (value == "" ? "" : sprintf("%.6g", value))
          }
          print out
        }
      }
    }' "$file"
}
# mvsh1's isotherm at 2 K is lines 2 to 1124 (down from 7 T, up from -7 T
# from line 562, through zero near line 850); the one at 4 K follows.
dense_rows "$real/mvsh1.dat" 2:560:80 580:880:60 900:1124:2 1126:2248:80 >"$piece"
small_seed check-over-100-points-small $'check\nexport.dat\n' export.dat "$piece"
small_seed convert-thinned-to-100-small $'convert\n--out\nout\nexport.dat\n' export.dat "$piece"
# Where convert must refuse to write: an output "folder" that is a file,
# one that holds files, and (with --force) one where an export has the name
# of a file convert writes. The demagnetising factor given as a number.
excerpt "$real/mvsh1.dat" 30 3400 short >"$piece"
printf 'notes\n' >"$scratch/notes"
small_seed convert-out-is-a-file-small $'convert\n--out\nout\nexport.dat\n' \
  export.dat "$piece" out "$scratch/notes"
small_seed convert-out-holds-files-small $'convert\n--out\nout\nexport.dat\n' \
  export.dat "$piece" out/notes.txt "$scratch/notes"
small_seed convert-over-its-export-small $'convert\n--force\n--out\nout\nout/T4.00K.dat\n' \
  out/T4.00K.dat "$piece"
small_seed convert-demag-factor-small $'convert\n--demag-factor\n0.3\n--volume\n0.0025\n--field-column\nMagnetic Field (Oe)\n--temperature-column\n3\n--out\nout\nexport.dat\n' \
  export.dat "$piece"
# Temperature sweeps in both directions (fc8's rows in reverse order stand
# for a cooling sweep), corrected for demagnetisation.
for base in fc7 fc8 fc9; do
  excerpt "$real/$base.dat" 6 1000000 short >"$scratch/$base"
done
awk 'data { row[++n] = $0; next }
     { print }
     /^\[Data\]/ { getline; print; data = 1 }
     END { for (i = n; i >= 1; --i) print row[i] }' "$scratch/fc8" >"$scratch/cooling"
small_seed convert-temperature-sweeps-both-ways-small \
  $'convert\n--from-temperature-sweeps\n--temperatures\n5:300:25\n--demag-factor\n0.1\n--density\n7.9\n--mass\n0.01\n--out\nout\nfc7.dat\nfc8.dat\nfc9.dat\ncooling.dat\n' \
  fc7.dat "$scratch/fc7" fc8.dat "$scratch/fc8" fc9.dat "$scratch/fc9" cooling.dat "$scratch/cooling"
# A file with CR line ends alone.
excerpt "$real/mvsh1.dat" 20 3400 short narrow | tr '\n' '\r' >"$piece"
small_seed check-cr-line-ends-small $'check\nexport.dat\n' export.dat "$piece"
for name in "${small_seeds[@]}"; do
  size=$(wc -c <"$corpus/prep/$name")
  [ "$size" -le 4096 ] || { echo "make_seeds: $name is $size bytes, over 4096" >&2; exit 1; }
done
