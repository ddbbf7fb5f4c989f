#!/usr/bin/env bash
# What a scratched disc costs in failed reads: a real DVD-Video image
# (ffmpeg, dvdauthor, genisoimage; its VOB starts off the 16-sector grid)
# served through velmora-fault-fs, which fails every read touching a bad
# error-correction block of the image's own grid and counts them. Each
# damage pattern in one cell is read by velmora-rip (the image, then a loop
# device over it, then a resume under the same damage) and by GNU ddrescue
# with its defaults (2048-byte sectors) on the same bytes. Counts, not times: run as root.
#
#   bench/scratch_bench.sh [BUILD_DIR]     (default build/dev)
set -euo pipefail
build=$(readlink -f "${1:-build/dev}")
rip=$build/cli/velmora-rip
faultfs=$build/tests/fault_fs/velmora-fault-fs
[[ -x $rip && -x $faultfs ]] || { echo "build velmora-rip and velmora-fault-fs first" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "needs root (FUSE mount, loop device)" >&2; exit 1; }

work=$(mktemp -d /tmp/velmora-scratch.XXXXXX)
loop=""
cleanup() {
    [[ -n $loop ]] && losetup -d "$loop" 2>/dev/null || true
    fusermount3 -u "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A disc of one title of one cell, about 5,400 sectors.
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=352x288:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t 36 -target pal-dvd -s 352x288 \
    -b:v 3500k -maxrate 4000k -b:a 64k "$work/title.mpg"
cat >"$work/dvd.xml" <<XML
<dvdauthor dest="$work/disc"><vmgm/><titleset><titles><pgc>
<vob file="$work/title.mpg"/></pgc></titles></titleset></dvdauthor>
XML
VIDEO_FORMAT=PAL dvdauthor -x "$work/dvd.xml" >/dev/null 2>&1
genisoimage -quiet -dvd-video -o "$work/disc.iso" "$work/disc"

# The cell's title-set sectors and the VOB's first sector on the image.
read -r first last < <("$rip" list "$work/disc.iso" 1 | head -1 | cut -f5 | tr '-' ' ')
start=$(isoinfo -l -i "$work/disc.iso" | awk '/VTS_01_1.VOB/ { gsub(/\[/, ""); print $9; exit }')
b0=$(((start + first) / 16)); b1=$(((start + last) / 16))
echo "cell 1:1: title-set sectors $first-$last, VOB at image sector $start (off the grid by $((start % 16))), blocks $b0-$b1"

mkdir -p "$work/mnt"
: >"$work/bad"
"$faultfs" "$work/disc.iso" "$work/mnt" --bad "$work/bad" --stats "$work/stats" --delay-ms 2 -o ro
failed() { awk '/^failed / { print $2 }' "$work/stats"; }
loop=$(losetup -f --show -r "$work/mnt/disc.iso")

declare -A patterns
patterns[long]=$(seq $((b0 + 40)) $((b0 + 108)))
patterns[radial]=$(seq $((b0 + 1)) 3 "$b1")
patterns[scatter]=$(for k in 10 12 14 50 52 90 91 93 140 170 172 220 221 223 270 280 282 300 330 332; do
    echo $((b0 + k)); done | awk -v b1="$b1" '$1 <= b1')
patterns[edges]=$(printf '%s\n%s\n' "$b0" "$b1")

printf '\n| damage | bad blocks | velmora-rip, image | loop device | resume | ddrescue -b 2048 |\n'
printf '|---|---|---|---|---|---|\n'
for name in long radial scatter edges; do
    echo "${patterns[$name]}" >"$work/bad"
    blocks=$(wc -l <"$work/bad")
    counts=()
    for root in "$work/mnt/disc.iso" "$loop"; do
        rm -rf "$work/out" && mkdir "$work/out"
        before=$(failed)
        "$rip" rip "$root" 1 -o "$work/out" 1:1 2>/dev/null || true
        counts+=($(($(failed) - before)))
    done
    before=$(failed)
    "$rip" rip "$work/mnt/disc.iso" 1 -o "$work/out" 1:1 2>/dev/null || true
    resume=$(($(failed) - before))
    rm -f "$work/rescued" "$work/rescued.map"
    before=$(failed)
    ddrescue -q -b 2048 -i $(((start + first) * 2048)) -s $(((last - first + 1) * 2048)) -o 0 \
        "$work/mnt/disc.iso" "$work/rescued" "$work/rescued.map" >/dev/null 2>&1 || true
    ddrescue=$(($(failed) - before))
    printf '| %s | %d | %d | %d | %d | %d |\n' "$name" "$blocks" "${counts[0]}" "${counts[1]}" \
        "$resume" "$ddrescue"
done
