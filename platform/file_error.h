#pragma once
// The one error type of the file layer: which file, and the system's errno
// (or, for what the system has no errno for, a reason of our own). Its text
// is what the user sees in an error box.

#include <stdexcept>
#include <string>

class FileError : public std::runtime_error {
public:
    FileError(std::string path, int error);
    // "PATH: reason"; error() is the nearest errno.
    FileError(std::string path, int error, const std::string& reason);

    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

    // "PATH was not found." for a missing file, otherwise "PATH: reason".
    static std::string Describe(const std::string& path, int error);
    // Whether error says "this sector is bad" (EIO and its kin), as opposed
    // to "this file or disc is gone".
    static bool IsMediumError(int error);
    // The system's text for errno error (strerror_r: safe beside other
    // threads, as strerror is not).
    static std::string ErrorText(int error);

private:
    std::string m_path;
    int m_error;
};
