#!/bin/bash
# Measures, on the fake drive's model (not a drive), what a damaged cell
# costs: cell 1:3 of the fixture disc's title set 1 ripped by velmora-rip
# through the block device (pass-through refused), through pass-through with
# the drive's own retry count (a drive that rejects the change), with the
# count cut (one that honours it; its last pass puts the drive's own count
# back, unasked), the same with --retries 1 (one retry round, which is that
# last pass) and with a drive that ignores it; and GNU
# ddrescue's defaults over the same cell through the block device. Prints
# one line per run: pattern, way, virtual seconds, those until the last
# pass slowed the drive (all the readable data but weak blocks is in by
# then), failed reads, sectors of the cell that came out as on the image.
#
#   measure.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=${1:?build dir}
work=${2:-$(mktemp -d)}
rip=$build/cli/velmora-rip
lib=$build/tests/fake_drive/libvelmora_fake_drive.so
image=$build/fixtures/disc.iso
mkdir -p "$work"

# The cell's place on the disc: title-set sectors 607-1189 of VTS_01_1.VOB.
vob=$(python3 - "$image" <<'PY'
import sys
# The VOB's first sector, found by its first pack's header at a sector start
# after the information files (the fixture's VOB follows VTS_01_0.IFO).
data = open(sys.argv[1], 'rb').read()
ifo = data.find(b'DVDVIDEO-VTS')
s = (ifo // 2048) + 1
while data[s*2048:s*2048+4] != b'\x00\x00\x01\xba':
    s += 1
print(s)
PY
)
first=$((vob + 607)); last=$((vob + 1189))
b0=$((first / 16)); b1=$((last / 16))

pattern() {
    case $1 in
    radial) for ((b = b0 + 1; b <= b1; b += 3)); do echo "$b 1 hard"; done ;;
    run) echo "$((b0 + 8)) 20 hard" ;;
    scattered) for d in 3 5 13 14 16 23 28 30; do echo "$((b0 + d)) 1 hard"; done ;;
    weak) for d in 3 5 13 14 16 23 28 30; do echo "$((b0 + d)) 1 weak 6"; done ;;
    esac
}

"$rip" rip "$image" 1 -o "$work/clean" 1:3 >/dev/null 2>&1 || true
mkdir -p "$work/clean"
"$rip" rip "$image" 1 -o "$work/clean" 1:3 >/dev/null 2>&1
clean=$work/clean/video01_01_03.vob

same_sectors() { # file: sectors equal to the clean copy's
    python3 - "$1" "$clean" <<'PY'
import sys
a = open(sys.argv[1], 'rb').read() if sys.argv[1] else b''
b = open(sys.argv[2], 'rb').read()
print(sum(1 for i in range(len(b) // 2048) if a[i*2048:(i+1)*2048] == b[i*2048:(i+1)*2048]))
PY
}

printf '%-10s %-26s %10s %8s %8s %8s\n' pattern way seconds fast failed kept
for p in radial run scattered weak; do
    pattern $p >"$work/$p.damage"
    for way in block:honours default:rejects cut:honours cut-r1:honours ignores:ignores; do
        name=${way%%:*}; personality=${way##*:}
        more=(); [ "$name" = cut-r1 ] && more=(--retries 1)
        d=$work/$p-$name; rm -rf "$d"; mkdir -p "$d/out" "$d/state"
        pass=ok; [ "$name" = block ] && pass=refused
        LD_PRELOAD=$lib VELMORA_FAKE_DRIVE=/dev/sr9 VELMORA_FAKE_DRIVE_IMAGE=$image \
            VELMORA_FAKE_DRIVE_DAMAGE=$work/$p.damage VELMORA_FAKE_DRIVE_PERSONALITY=$personality \
            VELMORA_FAKE_DRIVE_PASSTHROUGH=$pass VELMORA_FAKE_DRIVE_LOG=$d/log \
            VELMORA_DRIVE_STATE=$d/state "$rip" rip /dev/sr9 1 -o "$d/out" 1:3 "${more[@]}" >"$d/stderr" 2>&1 || true
        ms=$(tail -n 1 "$d/log" | cut -d' ' -f1)
        fast=$(awk -v all="$ms" '($2=="b6" || $2=="bb") && $3=="2770" {print $1; f=1; exit} END {if (!f) print all}' "$d/log")
        failed=$(awk '$2=="28" && $5!="good"' "$d/log" | wc -l)
        printf '%-10s %-26s %10.1f %8.1f %8d %8d\n' $p "velmora $name" "$(echo "$ms/1000" | bc -l)" \
            "$(echo "$fast/1000" | bc -l)" "$failed" "$(same_sectors "$d/out/video01_01_03.vob")"
    done
    d=$work/$p-ddrescue; rm -rf "$d"; mkdir -p "$d"
    LD_PRELOAD=$lib VELMORA_FAKE_DRIVE=/dev/sr9 VELMORA_FAKE_DRIVE_IMAGE=$image \
        VELMORA_FAKE_DRIVE_DAMAGE=$work/$p.damage VELMORA_FAKE_DRIVE_LOG=$d/log \
        ddrescue -q -i $((first * 2048)) -o 0 -s $(((last - first + 1) * 2048)) /dev/sr9 \
        "$d/cell.vob" "$d/map" >/dev/null 2>&1 || true
    ms=$(tail -n 1 "$d/log" | cut -d' ' -f1)
    failed=$(awk '$2=="28" && $5!="good"' "$d/log" | wc -l)
    printf '%-10s %-26s %10.1f %8.1f %8d %8d\n' $p "ddrescue defaults" "$(echo "$ms/1000" | bc -l)" \
        "$(echo "$ms/1000" | bc -l)" "$failed" "$(same_sectors "$d/cell.vob")"
done
