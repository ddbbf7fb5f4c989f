# Qt 6 and FFmpeg for the Windows build come from a prebuilt kit
# (windows-kit.tar.xz, its SHA256SUMS beside it): the folder named by
# VELMORA_WINDOWS_KIT (cache variable or environment), by default
# ../shared/windows-kit beside the source tree. The tarball's checksum is
# checked, it is unpacked into the build tree once per checksum, and its qt/
# and ffmpeg/ folders join the find root; pkg-config looks only into the
# kit's FFmpeg. Without a kit the build makes velmora-rip.exe alone.
# scripts/windows-kit rebuilds such a kit from Debian's sources.

set(VELMORA_WINDOWS_KIT ${PROJECT_SOURCE_DIR}/../shared/windows-kit CACHE PATH
    "Folder holding windows-kit.tar.xz and SHA256SUMS (Qt 6 and FFmpeg for MinGW-w64)")
if(DEFINED ENV{VELMORA_WINDOWS_KIT} AND NOT "$ENV{VELMORA_WINDOWS_KIT}" STREQUAL "")
    set(VELMORA_WINDOWS_KIT $ENV{VELMORA_WINDOWS_KIT} CACHE PATH "" FORCE)
endif()

set(_kit_tar ${VELMORA_WINDOWS_KIT}/windows-kit.tar.xz)
set(_kit_sums ${VELMORA_WINDOWS_KIT}/SHA256SUMS)
set(VELMORA_KIT_ROOT ${CMAKE_BINARY_DIR}/windows-kit)

if(NOT EXISTS ${_kit_tar})
    message(STATUS "No Windows kit at ${VELMORA_WINDOWS_KIT}: velmora-rip.exe alone")
    set(VELMORA_KIT_FOUND FALSE)
    return()
endif()

file(STRINGS ${_kit_sums} _kit_line REGEX "[ *]windows-kit\\.tar\\.xz$")
string(REGEX MATCH "^[0-9a-f]+" _kit_expected "${_kit_line}")
if(NOT _kit_expected)
    message(FATAL_ERROR "${_kit_sums} names no checksum for windows-kit.tar.xz")
endif()
set(_kit_stamp ${VELMORA_KIT_ROOT}/.sha256)
set(_kit_unpacked "")
if(EXISTS ${_kit_stamp})
    file(READ ${_kit_stamp} _kit_unpacked)
endif()
if(NOT _kit_unpacked STREQUAL _kit_expected)
    file(SHA256 ${_kit_tar} _kit_actual)
    if(NOT _kit_actual STREQUAL _kit_expected)
        message(FATAL_ERROR "${_kit_tar}: checksum ${_kit_actual}, SHA256SUMS says ${_kit_expected}")
    endif()
    message(STATUS "Unpacking the Windows kit into ${VELMORA_KIT_ROOT}")
    file(REMOVE_RECURSE ${VELMORA_KIT_ROOT})
    file(MAKE_DIRECTORY ${VELMORA_KIT_ROOT})
    file(ARCHIVE_EXTRACT INPUT ${_kit_tar} DESTINATION ${VELMORA_KIT_ROOT})
    foreach(_dir qt ffmpeg)
        if(NOT IS_DIRECTORY ${VELMORA_KIT_ROOT}/${_dir})
            message(FATAL_ERROR "${_kit_tar} holds no ${_dir}/ folder")
        endif()
    endforeach()
    file(WRITE ${_kit_stamp} ${_kit_expected})
endif()

set(VELMORA_KIT_FOUND TRUE)
list(APPEND CMAKE_FIND_ROOT_PATH ${VELMORA_KIT_ROOT}/qt ${VELMORA_KIT_ROOT}/ffmpeg)
# moc, rcc and uic are the build machine's Qt of the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine (moc, rcc, uic)")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "The host Qt's CMake packages")
endif()
# Only the kit's FFmpeg, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${VELMORA_KIT_ROOT}/ffmpeg/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# The build machine's rcc compresses with zstd where it can; the kit's Qt
# has no zstd to read it back.
set(CMAKE_AUTORCC_OPTIONS --no-zstd)
# Windows names a DLL without Unix's lib prefix (velmora-thumb.dll, as the
# picture module's loader asks for it).
set(CMAKE_SHARED_MODULE_PREFIX "")
