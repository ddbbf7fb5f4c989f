#!/usr/bin/env bash
# The installer and the installed desktop program under wine, walked by keyboard:
#   gui_walk.sh SETUP_EXE LINUX_RIP FIXTURE_DIR WORK_DIR SHOTS_DIR
# Installs SETUP_EXE silently (/S) into a private wine prefix and checks what
# it put where (files, Start-menu entry, the per-user uninstall key). Then,
# at 100% and 150% scale (wine's LogPixels 96 and 144), starts the installed
# velmora.exe under Xvfb (wine's windows platform, a window manager) with a
# fixture disc folder as its argument, and as a user would by keyboard: the
# Open dialog's title set list, Ctrl+Shift+A (every cell), Alt+F4, Ctrl+R,
# the rip dialog's Go! into the output folder it remembers, the summary,
# Alt+F4 on the rip dialog and on the main window (the close guard ends the
# program). Screenshots of each step go to SHOTS_DIR. The copies must equal
# LINUX_RIP's byte for byte, with no lock file beside them, and the installed
# velmora-rip.exe's `thumb` must make a picture of the size the Linux build
# makes. With velmora.exe running, the uninstaller and the installer must
# refuse and leave everything in place. Last, a silent uninstall must leave
# only the user's own settings.
set -euo pipefail

die() { echo "gui_walk.sh: $*" >&2; exit 1; }
[[ $# -eq 5 ]] || die "usage: gui_walk.sh SETUP_EXE LINUX_RIP FIXTURE_DIR WORK_DIR SHOTS_DIR"
setup=$(readlink -f "$1")
linux_rip=$(readlink -f "$2")
fixtures=$(readlink -f "$3")
work=$4
shots=$5
for tool in wine wineserver Xvfb openbox xdotool import identify cmp; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps installs it)"
done
[[ -f $setup && -x $linux_rip && -d $fixtures/disc ]] || die "missing installer, program or fixtures"

rm -rf "$work"
mkdir -p "$work" "$shots"
work=$(readlink -f "$work")
shots=$(readlink -f "$shots")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Z: is the Linux root in every wine prefix.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A display of our own, with a window manager to give windows the focus.
# Xvfb picks a free display number and writes it once it accepts clients,
# so another X server on the machine is never the one walked.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "${wm:-}" "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
wm=$!

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- install ---------------------------------------------------------------
started=$SECONDS
wine "$setup" /S || die "the installer failed"
# wine's user folder is named after the Linux user.
user=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -printf '%f\n' | head -1)
local_app=$WINEPREFIX/drive_c/users/$user/AppData/Local
installed=$local_app/Programs/Velmora
for f in velmora.exe velmora-rip.exe velmora-thumb.dll help.htm uninstall.exe Qt6Core.dll \
    platforms/qwindows.dll licenses/README.txt; do
    [[ -f $installed/$f ]] || fail "the installer put no $f in $installed"
done
find "$WINEPREFIX/drive_c/users" -name 'Velmora.lnk' | grep -q . || fail "no Start-menu entry"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
    fail "no uninstall entry under HKCU"
echo "gui_walk.sh: installed in $((SECONDS - started)) s"

app='C:\users\'"$user"'\AppData\Local\Programs\Velmora'
settings=$local_app/velmora
disc=$work/disc
cp -r "$fixtures/disc" "$disc"

shot() { import -window root "$shots/$1.png"; }
window() { # waits for a visible window whose name matches, prints its id
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
keys() { local k; for k in "$@"; do xdotool key "$k"; sleep 0.4; done; }
other_window() { # waits for a visible window whose name matches, other than $2
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$2" | head -1) || true
        [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# The copies of the title set the walk picks (the second: Down from the first).
mkdir -p "$work/linux"
"$linux_rip" rip "$disc" 2 -o "$work/linux" >/dev/null

for dpi in 96 144; do
    scale=$((dpi * 100 / 96))
    wineserver -k 2>/dev/null || true
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    out=$work/out-$scale
    mkdir -p "$out" "$settings"
    # The folder of the last rip, as the rip dialog remembers it.
    printf '# velmora: what the program remembers between runs\noutput=%s\n' "$(winpath "$out")" \
        >"$settings/state"
    wine "$app\\velmora.exe" "$(winpath "$disc")" >"$work/velmora-$scale.log" 2>&1 &
    program=$!
    open=$(window '^Open Dialog$') || { fail "$scale%: no Open dialog"; continue; }
    xdotool windowactivate --sync "$open"
    sleep 1
    shot "$scale-1-open"
    # OK has the focus: Cancel, the drive list, the title set list.
    keys Tab Tab Tab Down
    sleep 1
    keys Tab ctrl+shift+a
    sleep 1
    shot "$scale-2-queued"
    keys alt+F4
    main=$(window '^Velmora$') || { fail "$scale%: no main window"; continue; }
    xdotool windowactivate --sync "$main"
    sleep 0.5
    shot "$scale-3-main"
    keys ctrl+r
    rip=$(window '^Rip DVD Program$') || { fail "$scale%: no rip dialog"; continue; }
    xdotool windowactivate --sync "$rip"
    sleep 0.5
    shot "$scale-4-rip"
    # OK has the focus; Stop is off until a rip runs, so Go! is next back.
    keys shift+Tab space
    # The summary box bears the program's name, as the main window does.
    other_window '^Velmora$' "$main" >/dev/null || fail "$scale%: no summary after the rip"
    sleep 0.5
    shot "$scale-5-summary"
    keys Return alt+F4
    sleep 0.5
    main=$(window '^Velmora$') || true
    [[ -n $main ]] && xdotool windowactivate --sync "$main" && keys alt+F4
    for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$program" 2>/dev/null && fail "$scale%: Alt+F4 did not end the program"
    # The folder holds the copies alone: the rip's lock file went with it.
    [[ -e $out/.velmora.lock ]] && fail "$scale%: the rip left .velmora.lock in the output folder"
    [[ $(cd "$work/linux" && ls) == $(cd "$out" && ls) ]] || fail "$scale%: other files than Linux's"
    for f in "$work/linux"/*; do
        cmp -s "$f" "$out/${f##*/}" || fail "$scale%: ${f##*/} differs from Linux's copy"
    done
    # With no optical drive the settings name none: Z:\ is no drive on Windows.
    grep -q '^DVD Driver=Z:' "$settings/velmora.ini" && fail "$scale%: velmora.ini names Z: as the drive"
    echo "gui_walk.sh: $scale%: $(ls "$out" | wc -l) copies, screenshots $shots/$scale-*.png"
done
wineserver -k 2>/dev/null || true

# The picture of a cell, as large as on Linux.
"$linux_rip" thumb "$disc" 1 1:1 -o "$work/linux.png" >/dev/null
wine "$app\\velmora-rip.exe" thumb "$(winpath "$disc")" 1 1:1 -o "$(winpath "$work/windows.png")" \
    >/dev/null 2>"$work/thumb.err" || fail "thumb under wine: $(cat "$work/thumb.err")"
size() { identify -format '%wx%h' "$1" 2>/dev/null; }
[[ -f $work/windows.png && $(size "$work/linux.png") == $(size "$work/windows.png") ]] ||
    fail "thumb: $(size "$work/windows.png" || true) under wine, $(size "$work/linux.png") on Linux"

# Uninstalling while Velmora runs removes nothing and says so (run in place,
# _?=, so its status is the run's own); the installer refuses to update it.
wine "$app\\velmora.exe" "$(winpath "$disc")" >"$work/velmora-running.log" 2>&1 &
program=$!
window '^Open Dialog$' >/dev/null || fail "the program did not start for the uninstall check"
status=0
wine "$installed/uninstall.exe" /S "_?=$app" || status=$?
((status != 0)) || fail "uninstalling beside a running velmora.exe reported success"
for f in velmora.exe Qt6Core.dll platforms/qwindows.dll uninstall.exe; do
    [[ -f $installed/$f ]] || fail "uninstalling beside a running velmora.exe removed $f"
done
wine reg query "$uninstall_key" >/dev/null 2>&1 ||
    fail "uninstalling beside a running velmora.exe removed its entry"
status=0
wine "$setup" /S || status=$?
((status != 0)) || fail "installing over a running velmora.exe reported success"
kill "$program" 2>/dev/null || true
wineserver -k 2>/dev/null || true
echo "gui_walk.sh: with velmora.exe running, the uninstaller and the installer refused"

# Uninstalling leaves the user's settings and nothing else.
wine "$installed/uninstall.exe" /S || fail "the uninstaller failed"
for _ in $(seq 50); do [[ -e $installed ]] || break; sleep 0.2; done
[[ ! -e $installed ]] || fail "uninstalling left $(cd "$installed" && find . | tr '\n' ' ')"
find "$WINEPREFIX/drive_c/users" -name 'Velmora.lnk' | grep -q . && fail "the Start-menu entry stayed"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry stayed"
[[ -f $settings/velmora.ini && -f $settings/state ]] || fail "uninstalling took the user's settings"

echo "gui_walk.sh: $failures failed, $((SECONDS - started)) s"
[[ $failures -eq 0 ]]
