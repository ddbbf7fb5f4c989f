#pragma once
// An optical drive's block device (/dev/sr0) read as one image. The file
// layer opens regular files only; a drive is opened here, on purpose and by
// its own rules: non-blocking (an empty drive must not hang the open), a
// block device or nothing, and sized by the kernel rather than by stat.

#include "platform/file_layer.h"

#include <memory>
#include <string>

namespace block_device {

// True when path names a block device (following links, as /dev/cdrom is).
bool IsBlockDevice(const std::string& path);

// Opens the device for reading; throws FileError (path, errno) when it cannot
// be opened or is not a block device (ENOTBLK).
std::unique_ptr<InputFile> Open(const std::string& path);

} // namespace block_device
