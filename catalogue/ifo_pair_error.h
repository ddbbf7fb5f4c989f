#pragma once
// Neither file of an information-file pair served (VTS_01_0.IFO and its
// backup VTS_01_0.BUP both damaged or unreadable): a FileError naming the
// original, its text naming both files and what is wrong with each, as
// before; the desktop program tells it in plainer words first.

#include "platform/file_error.h"

#include <string>

class IfoPairError : public FileError {
public:
    IfoPairError(const std::string& path, int error, const std::string& reason)
        : FileError(path, error, reason) {}
};
