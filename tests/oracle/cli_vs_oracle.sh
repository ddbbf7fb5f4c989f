#!/usr/bin/env bash
# Checks velmora-rip against libdvdread on every fixture tree and title set.
# The oracle's cell address table rows are grouped by (VOB id, cell id) in
# order of first appearance, which is what `list` must print; every file that
# `rip` writes must equal the oracle's blocks of that entry's ranges, in order.
set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: cli_vs_oracle.sh VELMORA_RIP ORACLE FIXTURE_DIR" >&2
  exit 2
fi
rip=$1 oracle=$2 fixtures=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

passed=0 failed=0
fail() { echo "FAIL [$case_name] $*"; case_ok=0; }

# Expected `list` output from the oracle's rows "VOB CELL START LAST".
expected_list() { # title-set-number < rows
  awk -v ts="$1" '
    {
      key = $1 " " $2
      if (!(key in index_of)) {
        index_of[key] = ++n; vob[n] = $1; cell[n] = $2; ranges[n] = ""; sectors[n] = 0
      }
      i = index_of[key]
      ranges[i] = ranges[i] (ranges[i] == "" ? "" : ",") $3 "-" $4
      sectors[i] += $4 - $3
    }
    END {
      for (i = 1; i <= n; i++)
        printf "video%02d_%02d_%02d\t%d\t%d\t%dM\t%s\n", ts, vob[i], cell[i], vob[i], cell[i],
               int(sectors[i] / 512), ranges[i]
    }'
}

check() { # tree title-set-number title-set-argument
  local root=$fixtures/$1 ts=$2 ts_arg=$3
  case_name="$1 title set $ts ($ts_arg)"
  case_ok=1
  local dir=$tmp/$1-$ts
  mkdir -p "$dir/out"

  if ! "$oracle" cells "$root" "$ts" >"$dir/rows"; then
    fail "oracle cannot read the cell address table"
  else
    expected_list "$ts" <"$dir/rows" >"$dir/list.expected"
    # The first five columns are the cell table's; facts_vs_oracle.py checks the rest.
    if ! "$rip" list "$root" "$ts_arg" >"$dir/list.full" 2>"$dir/list.err"; then
      fail "velmora-rip list failed:"; sed 's/^/    /' "$dir/list.err"
    elif ! cut -f1-5 "$dir/list.full" >"$dir/list.actual"; then
      fail "cannot cut the list columns"
    elif ! diff -u --label expected --label velmora-rip "$dir/list.expected" "$dir/list.actual" >"$dir/list.diff"; then
      fail "list output differs from the oracle:"; sed 's/^/    /' "$dir/list.diff"
    fi

    if ! "$rip" rip "$root" "$ts_arg" -o "$dir/out" >"$dir/rip.log" 2>&1; then
      fail "velmora-rip rip exited non-zero:"; sed 's/^/    /' "$dir/rip.log"
    fi
    local name ranges range
    while IFS=$'\t' read -r name _ _ _ ranges; do
      : >"$dir/expected.vob"
      for range in ${ranges//,/ }; do
        "$oracle" read "$root" "$ts" "${range%-*}" "${range#*-}" "$dir/expected.vob" \
          || fail "oracle cannot read range $range of $name"
      done
      if [[ ! -f $dir/out/$name.vob ]]; then
        fail "$name.vob was not written"
      elif ! cmp -s "$dir/expected.vob" "$dir/out/$name.vob"; then
        fail "$name.vob differs from the oracle's sectors $ranges:" \
             "$(cmp "$dir/expected.vob" "$dir/out/$name.vob" 2>&1 || true)" \
             "(expected $(stat -c %s "$dir/expected.vob") bytes, got $(stat -c %s "$dir/out/$name.vob"))"
      fi
      rm -f "$dir/out/$name.vob"
    done <"$dir/list.expected"
    local extra
    for extra in "$dir"/out/*; do
      if [[ -e $extra ]]; then fail "unexpected output file $(basename "$extra")"; fi
    done
  fi

  if ((case_ok)); then
    echo "ok   [$case_name]"; passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

# The title set is named in each of the forms the command line accepts.
for ts in 1 2; do
  check disc "$ts" "$ts"
  check split "$ts" "$(printf 'VTS_%02d_0.IFO' "$ts")"
  check lower "$ts" "$(printf 'vts_%02d_0.ifo' "$ts")"
  # The image file itself, read through its UDF file system.
  check disc.iso "$ts" "$ts"
done

echo "cli_vs_oracle: $passed passed, $failed failed"
((failed == 0))
