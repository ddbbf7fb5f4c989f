#pragma once
// The little the file layer's rules (file_rules.h) ask of the system, one
// implementation per system beside its file layer: listing a folder,
// deleting a name, the clock, and a lock on a folder.

#include "platform/file_layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace system_files {

// The characters that end a path's folder part: '/' here, either slash on
// Windows, where a name may come as typed.
extern const char* const kSeparators;

struct FolderEntry {
    std::string name;
    bool regular = false;       // a regular file, not reached through a link
    std::int64_t changedNs = 0; // its last change, nanoseconds since 1970
};

// The entries of folder dir whose names wanted takes, "." and ".." never.
// Throws FileError when the folder cannot be read.
std::vector<FolderEntry> List(const std::string& dir,
                              const std::function<bool(std::string_view)>& wanted);

// The bytes free to us on the file system of folder dir; nothing when the
// system does not say.
std::optional<std::uint64_t> FreeSpace(const std::string& dir);

// The system's input file at path: a regular file, or with image a disc
// image (a regular file or a device). Throws FileError.
std::unique_ptr<InputFile> OpenInput(const std::string& path, bool image);

// The system's new output for path; unnamed: start with a file that has no
// name where the file system has them. Throws FileError.
std::unique_ptr<OutputFile> CreateOutput(const std::string& path, bool unnamed);

// Deletes the file at path; false when it could not be.
bool Delete(const std::string& path);

// What stands at an output's final name, a link not followed.
enum class NameKind {
    None,
    Replaceable, // a regular file, or a link (replaced, never followed)
    Folder,
    Other, // a FIFO, a device node, a socket
};
NameKind KindAt(const std::string& path);

// Whether nothing is at path (a folder gone).
bool Missing(const std::string& path);

// The hidden names a signal's handler may have to delete (pending_names.h),
// kept in the system's own letters: Add, Making, Made, Remove as there.
int AddPending(const std::string& path);
bool MakingPending(int slot);
void MadePending(int slot);
void RemovePending(int slot);

// The system clock, nanoseconds since 1970.
std::int64_t NowNs();

// A lock the system holds for us until it is dropped (or the process ends).
class HeldLock {
public:
    virtual ~HeldLock() = default;
};

enum class LockOutcome {
    Held,    // ours until dropped
    Busy,    // another holds it now
    NoLocks, // the folder's file system keeps none (or it cannot be opened)
};

// Locks folder dir for one writer, not waiting; held is set when Held.
LockOutcome LockFolder(const std::string& dir, std::unique_ptr<HeldLock>& held);

} // namespace system_files
