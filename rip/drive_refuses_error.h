#pragma once
// The error a rip ends with when reads fail everywhere on the disc, ahead of
// the damage and behind it: the drive will not read this disc at all, which a
// scratch never causes.

#include "platform/file_error.h"

#include <cerrno>
#include <string>

class DriveRefusesError : public FileError {
public:
    explicit DriveRefusesError(std::string path)
        : FileError(std::move(path), EIO,
                    "the drive refuses to read this disc: it may be encrypted and not unlocked, "
                    "or unreadable") {}
};
