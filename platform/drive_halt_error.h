#pragma once
// How a read of a drive ends a copy that cannot go on, without the read
// counting as failed: a Stop while the copy waited for the disc, or another
// disc put in the drive. The copy keeps the cell in hand with its map, as a
// Stop does; a halt that is not the user's own Stop then ends the rip with
// its words.

#include "platform/file_error.h"

#include <string>

class DriveHaltError : public FileError {
public:
    DriveHaltError(std::string path, int error, const std::string& words, bool byStop)
        : FileError(std::move(path), error, words), m_byStop(byStop) {}
    // The user stopped the copy while it waited: nothing more to say.
    bool ByStop() const { return m_byStop; }

private:
    bool m_byStop;
};
