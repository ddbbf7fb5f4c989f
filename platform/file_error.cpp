#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

FileError::FileError(std::string path, int error)
    : std::runtime_error(Describe(path, error)), m_path(std::move(path)), m_error(error) {}

FileError::FileError(std::string path, int error, const std::string& reason)
    : std::runtime_error(path + ": " + reason), m_path(std::move(path)), m_error(error) {}

std::string FileError::Describe(const std::string& path, int error) {
    if (error == ENOENT)
        return path + " was not found.";
    return path + ": " + std::strerror(error);
}
