#include "platform/file_error.h"

#include "platform/path_text.h"
#include "platform/system_text.h"

#include <cerrno>

FileError::FileError(std::string path, int error)
    : std::runtime_error(Describe(path, error)), m_path(std::move(path)), m_error(error) {}

FileError::FileError(std::string path, int error, const std::string& reason)
    : std::runtime_error(path_text::Shown(path) + ": " + reason), m_path(std::move(path)),
      m_error(error) {}

std::string FileError::Describe(const std::string& path, int error) {
    if (error == ENOENT)
        return path_text::Shown(path) + " was not found.";
    return path_text::Shown(path) + ": " + ErrorText(error);
}

bool FileError::IsMediumError(int error) {
    return error == EIO || error == EILSEQ || error == EBADMSG || error == ENODATA;
}

std::string FileError::ErrorText(int error) {
    return system_text::ErrnoText(error);
}
