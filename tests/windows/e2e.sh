#!/usr/bin/env bash
# velmora-rip.exe under wine against the Linux build, on the fixture discs:
#   e2e.sh LINUX_RIP WINDOWS_RIP_EXE FIXTURE_DIR WORK_DIR [READ_FAULTS_SO]
# For every fixture title set (folders and the ISO), `list`, `list --json`,
# `rip` and `verify` must print the same bytes with the same status on both,
# and the copies must be equal. The discs sit in a folder named Vidéos and
# the copies go to one named 映画; the Windows program is given its paths
# with backslashes. With READ_FAULTS_SO (the tests' LD_PRELOAD library), a
# damaged copy and its map are made on Linux, the map given CRLF line ends,
# and both programs resume from it to the same whole copy.
set -euo pipefail

die() { echo "e2e.sh: $*" >&2; exit 1; }
[[ $# -ge 4 ]] || die "usage: e2e.sh LINUX_RIP WINDOWS_RIP_EXE FIXTURE_DIR WORK_DIR [READ_FAULTS_SO]"
linux_rip=$(readlink -f "$1")
windows_rip=$(readlink -f "$2")
fixtures=$(readlink -f "$3")
work=$4
faults=${5:+$(readlink -f "$5")}
for tool in wine wineserver cmp; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps installs it)"
done
[[ -x $linux_rip && -f $windows_rip && -d $fixtures/disc ]] || die "missing program or fixtures"

rm -rf "$work"
mkdir -p "$work"
work=$(readlink -f "$work")
# A private wine prefix, no prompts for Mono or Gecko, no debug chatter.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT

src="Vidéos"
out="映画"
mkdir -p "$work/$src" "$work/$out"
for disc in disc split lower facts; do
    cp -r "$fixtures/$disc" "$work/$src/$disc"
done
cp "$fixtures/disc.iso" "$work/$src/disc.iso"
cd "$work"

checks=0
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run NAME PROGRAM ARGS...: stdout, stderr and status into NAME.{out,err,status}.
run() {
    local name=$1
    shift
    local status=0
    "$@" >"$name.out" 2>"$name.err" || status=$?
    echo "$status" >"$name.status"
}
on_linux() { run "$1" "$linux_rip" "${@:2}"; }
# The Windows program's path arguments with backslashes, as a user types them.
on_windows() {
    local name=$1
    shift
    local args=() a
    for a in "$@"; do args+=("${a//\//\\}"); done
    run "$name" wine "$windows_rip" "${args[@]}"
}
# The messages (stderr) name paths with '\' on Windows: they are compared
# with those turned to '/'.
same() { # what, the two runs' names
    local what=$1 a=$2 b=$3 part
    checks=$((checks + 1))
    tr '\\' / <"$b.err" >"$b.err-slashed"
    for part in out err status; do
        local theirs=$b.$part
        [[ $part == err ]] && theirs=$b.err-slashed
        cmp -s "$a.$part" "$theirs" || {
            fail "$what: $part differs"
            diff <(cat -A "$a.$part") <(cat -A "$theirs") | head -10 >&2 || true
        }
    done
}
same_copies() { # what, two folders
    checks=$((checks + 1))
    local a=$2 b=$3 f
    [[ $(cd "$a" && ls) == $(cd "$b" && ls) ]] || fail "$1: different files"
    for f in "$a"/video*; do
        cmp -s "$f" "$b/${f##*/}" || fail "$1: ${f##*/} differs"
    done
}

wine "$windows_rip" --version >/dev/null 2>&1 || die "velmora-rip.exe does not start under wine"

started=$SECONDS
for source in "$src/disc" "$src/split" "$src/lower" "$src/facts" "$src/disc.iso"; do
    base=${source##*/}
    disc=$fixtures/${base%.iso}
    for ifo in "$disc"/*/[Vv][Tt][Ss]_[0-9][0-9]_0.[Ii][Ff][Oo]; do
        ts=$(basename "$ifo")
        tag="$base-$ts"
        on_linux "L-list-$tag" list "$source" "$ts"
        on_windows "W-list-$tag" list "$source" "$ts"
        same "list $tag" "L-list-$tag" "W-list-$tag"
        on_linux "L-json-$tag" list "$source" "$ts" --json
        on_windows "W-json-$tag" list "$source" "$ts" --json
        same "list --json $tag" "L-json-$tag" "W-json-$tag"

        # The same output folder name for both, so messages naming it match.
        mkdir "$out/copies"
        on_linux "L-rip-$tag" rip "$source" "$ts" -o "$out/copies"
        on_linux "L-verify-$tag" verify "$out/copies"
        mv "$out/copies" "$out/linux"
        mkdir "$out/copies"
        on_windows "W-rip-$tag" rip "$source" "$ts" -o "$out/copies"
        on_windows "W-verify-$tag" verify "$out/copies"
        same "rip $tag" "L-rip-$tag" "W-rip-$tag"
        same "verify $tag" "L-verify-$tag" "W-verify-$tag"
        same_copies "copies of $tag" "$out/linux" "$out/copies"
        [[ $(cat "L-rip-$tag.status") == 0 ]] || fail "rip $tag: status $(cat "L-rip-$tag.status")"
        rm -rf "$out/copies" "$out/linux"
    done
done

# What goes wrong is said alike, with one kind of separator.
on_linux L-no-source list "$src/nothing" 1
on_windows W-no-source list "$src/nothing" 1
same "a missing source" L-no-source W-no-source
# A missing output folder is made (and said so) by both: each starts without it.
on_linux L-no-output rip "$src/disc" 1 -o "$out/nothing"
rm -rf "$out/nothing"
on_windows W-no-output rip "$src/disc" 1 -o "$out/nothing"
rm -rf "$out/nothing"
same "a missing output folder" L-no-output W-no-output
# A Windows user reads his paths with '\' alone.
checks=$((checks + 1))
grep -q "made the output folder $out\\\\nothing$" W-no-output.err ||
    fail "the made folder is not named with '\\': $(cat W-no-output.err)"
on_linux L-no-title-set list "$src/disc.iso" 9
on_windows W-no-title-set list "$src/disc.iso" 9
same "a missing title set" L-no-title-set W-no-title-set

if [[ -n $faults ]]; then
    # A copy of the first cell with unreadable sectors and its map, made on
    # Linux; the map saved with CRLF line ends, as an editor might.
    mkdir "$out/damaged"
    LD_PRELOAD=$faults VELMORA_FAULT_SECTORS=10+20 VELMORA_FAULT_LOG=$work/faults.log \
        "$linux_rip" rip "$src/disc" 1 1:1 -o "$out/damaged" >damaged.out 2>damaged.err || true
    maps=("$out"/damaged/*.map)
    [[ -f ${maps[0]} ]] || die "no map beside the damaged copy: $(cat damaged.err)"
    sed -i 's/$/\r/' "${maps[@]}"
    cp -r "$out/damaged" "$out/copies"
    on_linux L-resume rip "$src/disc" 1 1:1 -o "$out/copies"
    mv "$out/copies" "$out/linux"
    cp -r "$out/damaged" "$out/copies"
    on_windows W-resume rip "$src/disc" 1 1:1 -o "$out/copies"
    same "resume from a CRLF map" L-resume W-resume
    same_copies "resumed copies" "$out/linux" "$out/copies"
    grep -q "resumed from its map" L-resume.err || fail "the CRLF map was not resumed: $(cat L-resume.err)"
    [[ ! -e ${maps[0]/damaged/copies} ]] || fail "the map stayed after a whole copy"
fi

echo "e2e.sh: $checks comparisons, $failures failed, $((SECONDS - started)) s"
[[ $failures -eq 0 ]]
