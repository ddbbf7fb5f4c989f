#!/usr/bin/env bash
# The Windows installer (scripts/package --windows BUILD_DIR): builds the
# programs in BUILD_DIR (configured with the windows preset when it is not
# yet), gathers them with every DLL they import that is not the system's,
# found in the kit and the MinGW runtime, plus the Qt plugins they load
# (the windows platform, the Windows style), and has makensis write
# BUILD_DIR/velmora-setup-VERSION.exe.
set -euo pipefail
build=$1
for tool in makensis x86_64-w64-mingw32-objdump cmake; do
    command -v "$tool" >/dev/null || { echo "package: $tool is not installed" >&2; exit 1; }
done

if [[ ! -f $build/CMakeCache.txt ]]; then
    launcher=()
    command -v ccache >/dev/null &&
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake --preset windows -B "$build" "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target velmora velmora-rip velmora_thumb_module
kit=$build/windows-kit
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for f in app/velmora.exe cli/velmora-rip.exe thumb/velmora-thumb.dll app/help.htm; do
    [[ -f $build/$f ]] || { echo "package: $build/$f was not built (no Windows kit?)" >&2; exit 1; }
done

rm -f "$build"/velmora-setup-*.exe
stage=$build/setup/files
rm -rf "$build/setup"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses"
cp "$build/app/velmora.exe" "$build/cli/velmora-rip.exe" "$build/thumb/velmora-thumb.dll" \
    "$build/app/help.htm" "$stage/"
cp "$kit/qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$kit/qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp app/velmora.ico "$build/setup/velmora.ico"
cp dist/windows/licenses.txt "$stage/licenses/README.txt"
for l in LGPL-2.1 LGPL-3 GPL-3; do
    cp "/usr/share/common-licenses/$l" "$stage/licenses/$l.txt"
done

# Every DLL imported, directly or through another, that one of these folders
# holds; what none holds is Windows' own.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
search=("$kit/qt/bin" "$kit/ffmpeg/bin" "$gcc_dir" /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
queue=("$stage"/*.exe "$stage"/*.dll "$stage"/platforms/*.dll "$stage"/styles/*.dll)
declare -A seen=()
while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [[ -n ${seen[$key]:-} ]] && continue
        seen[$key]=1
        for dir in "${search[@]}"; do
            found=$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)
            if [[ -n $found ]]; then
                cp "$found" "$stage/"
                queue+=("$stage/$(basename "$found")")
                break
            fi
        done
    done < <(imports "$file")
done

# The kit's DLLs and the runtime's carry their symbols; the installed copies need none.
find "$stage" -name '*.dll' -o -name '*.exe' | xargs x86_64-w64-mingw32-strip --strip-unneeded

# The File lines, and the Delete lines the uninstaller runs, deepest first.
files=$build/setup/files.nsh
deletes=$build/setup/deletes.nsh
left=$build/setup/left.nsh
: >"$files"
: >"$deletes"
: >"$left"
winpath() { printf '%s' "${1//\//\\}"; }
(cd "$stage" && find . -type d | sort) | while read -r dir; do
    rel=
    [[ $dir == . ]] || rel=${dir#./}
    out='$INSTDIR'
    [[ -z $rel ]] || out+="\\$(winpath "$rel")"
    echo "SetOutPath \"$out\"" >>"$files"
    (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
        path=${rel:+$rel/}${f#./}
        echo "File \"$(winpath "$(readlink -f "$stage/$path")")\"" >>"$files"
        echo "Delete \"\$INSTDIR\\$(winpath "$path")\"" >>"$deletes"
        printf 'IfFileExists "$INSTDIR\\%s" 0 +2\n    StrCpy $R0 "$R0$\\r$\\n$INSTDIR\\%s"\n' \
            "$(winpath "$path")" "$(winpath "$path")" >>"$left"
    done
done
(cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    echo "RMDir \"\$INSTDIR\\$(winpath "${dir#./}")\"" >>"$deletes"
done
echo 'SetOutPath "$INSTDIR"' >>"$files"

setup=velmora-setup-$version.exe
size_kb=$(du -sk "$stage" | cut -f1)
nsis_log=$build/setup/makensis.log
# makensis takes Windows or POSIX paths; the .nsi's own use '\', which it maps.
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$(readlink -f "$stage")" \
    -DFILES="$(readlink -f "$files")" -DDELETES="$(readlink -f "$deletes")" \
    -DLEFT="$(readlink -f "$left")" \
    -DOUTFILE="$(readlink -f "$build")/$setup" -DSIZE_KB="$size_kb" \
    -DICON="$(readlink -f "$build/setup/velmora.ico")" \
    dist/windows/velmora.nsi >"$nsis_log" 2>&1 || { cat "$nsis_log" >&2; exit 1; }

echo "package: $build/$setup ($(du -k "$build/$setup" | cut -f1) KiB)"
echo "package: installs $(cd "$stage" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
# What must be there, and nothing of the kit the programs do not load.
for f in velmora.exe velmora-rip.exe velmora-thumb.dll help.htm Qt6Core.dll Qt6Gui.dll \
    Qt6Widgets.dll platforms/qwindows.dll avcodec-59.dll avformat-59.dll swscale-6.dll \
    avutil-57.dll licenses/README.txt; do
    [[ -f $stage/$f ]] || { echo "package: the installer lacks $f" >&2; exit 1; }
done
for f in Qt6Test.dll qoffscreen.dll qminimal.dll qdirect2d.dll; do
    [[ ! -e $stage/$f && ! -e $stage/platforms/$f ]] ||
        { echo "package: the installer holds $f, which nothing loads" >&2; exit 1; }
done
echo "package: ok"
