#pragma once
// The one error type of the file layer: which file, a portable kind of
// failure (an errno value of <cerrno>, which both systems' C libraries
// define alike), and the text the user sees in an error box: the system's
// own message (strerror here, FormatMessageW on Windows) or a reason of our
// own.

#include <cerrno>
#include <stdexcept>
#include <string>

// A damaged structure in a file (Linux's EUCLEAN), which the Windows C
// library does not define; its text is always given as a reason of our own.
#ifndef EUCLEAN
#define EUCLEAN 1117
#endif
// No disc in a drive (Linux's ENOMEDIUM), likewise; its text is ours too.
#ifndef ENOMEDIUM
#define ENOMEDIUM 1123
#endif

class FileError : public std::runtime_error {
public:
    FileError(std::string path, int error);
    // "PATH: reason"; error() is the nearest errno (the Windows layer maps
    // GetLastError's code to it and gives the system's message as reason).
    FileError(std::string path, int error, const std::string& reason);

    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

    // "PATH was not found." for a missing file, otherwise "PATH: reason".
    static std::string Describe(const std::string& path, int error);
    // Whether error says "this sector is bad" (EIO and its kin), as opposed
    // to "this file or disc is gone".
    static bool IsMediumError(int error);
    // The C library's text for errno error, safe beside other threads.
    static std::string ErrorText(int error);

private:
    std::string m_path;
    int m_error;
};
