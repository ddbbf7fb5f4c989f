#include "platform/output_folder.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"

#include <filesystem>
#include <system_error>

namespace output_folder {

bool Make(const std::string& dir) {
    const std::filesystem::path path = path_text::ToPath(dir);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return false;
    const bool made = std::filesystem::create_directories(path, ec);
    if (ec)
        throw FileError(dir, ec.value() ? ec.value() : EIO);
    if (!std::filesystem::is_directory(path, ec))
        throw FileError(dir, ENOTDIR);
    return made;
}

void CheckWritable(FileLayer& files, const std::string& dir) {
    try {
        // Dropped uncommitted: the temporary goes, no name ever appears.
        files.Create(path_resolver::Join(dir, ".velmora-write-check"));
    } catch (const FileError& error) {
        // The system's reason for the file is the folder's: a file system
        // that takes no new files (/proc) says ENOENT, not "read-only".
        throw FileError(dir, error.error(),
                        "no file can be written there: " + FileError::ErrorText(error.error()));
    }
}

std::string Describe(const FileError& error) {
    return std::string("the output folder ") + error.what();
}

} // namespace output_folder
