/*
 * Implements the file layer's shared operations over system_files: opening inputs and images,
 * creating outputs, listing folders, reading free space, holding an output folder and deleting
 * leftover hidden temporaries. A folder hold records the time it was taken, and RemoveLeftovers
 * deletes only matching temporaries whose change time is strictly earlier than the time it is
 * given, so temporaries written after that moment survive.
 */
#include "platform/file_rules.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/hidden_name.h"
#include "platform/system_files.h"

#include <climits>

std::unique_ptr<InputFile> FileLayer::OpenRead(const std::string& path) {
    // The two openers differ only in the flag they pass to system_files::OpenInput.
    return system_files::OpenInput(path, false);
}

std::unique_ptr<InputFile> FileLayer::OpenImage(const std::string& path) {
    return system_files::OpenInput(path, true);
}

std::unique_ptr<OutputFile> FileLayer::Create(const std::string& path) {
    return system_files::CreateOutput(path, UnnamedOutputs());
}

FileLayer& FileLayer::System() {
    // A function-local static gives one shared layer, built on first call with thread-safe
    // initialisation.
    static FileLayer layer;
    return layer;
}

std::pair<std::string, std::string> file_rules::SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of(system_files::kSeparators);
    if (slash == std::string::npos)
        return {".", path};
    // Examples: "a/b/c.vob" gives {"a/b", "c.vob"}, "/c.vob" gives {"/", "c.vob"}, and "a/" gives
    // {"a", ""}.
    return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

// Keeps the system lock alive exactly as long as the hold object lives.
class HeldFolder final : public FolderLock {
public:
    HeldFolder(std::unique_ptr<system_files::HeldLock> lock, std::int64_t takenAt)
        : m_lock(std::move(lock)), m_takenAt(takenAt) {}
    std::int64_t TakenAt() const override { return m_takenAt; }

private:
    std::unique_ptr<system_files::HeldLock> m_lock; // dropping it releases the folder
    // Nanoseconds from NowNs, or INT64_MIN for a hold on a system without locks.
    std::int64_t m_takenAt;
};

} // namespace

// Null only when another holder has the folder; otherwise a hold, real or empty.
std::unique_ptr<FolderLock> FileLayer::TryLock(const std::string& dir) {
    std::unique_ptr<system_files::HeldLock> held;
    switch (system_files::LockFolder(dir, held)) {
    case system_files::LockOutcome::Busy:
        return nullptr;
    case system_files::LockOutcome::Held:
        // The time is read after the lock is held, so every file changed before it predates this
        // hold.
        return std::make_unique<HeldFolder>(std::move(held), system_files::NowNs());
    case system_files::LockOutcome::NoLocks:
        break;
    }
    // A hold of nothing cannot tell a running rip's temporaries from
    // leftovers: it is taken at the dawn of time, so none is older.
    return std::make_unique<HeldFolder>(nullptr, INT64_MIN);
}

// With before set to INT64_MIN, no change time is smaller, so nothing is deleted.
void FileLayer::RemoveLeftovers(const std::string& path, std::int64_t before) {
    const auto [dir, base] = file_rules::SplitPath(path);
    const std::string prefix = hidden_name::Prefix(base);
    try {
        // The filter keeps only names Make could have produced for this base; of these, only
        // regular files are deleted.
        for (const system_files::FolderEntry& e : system_files::List(
                 dir, [&](std::string_view name) { return hidden_name::Matches(name, prefix); }))
            if (e.regular && e.changedNs < before)
                system_files::Delete(dir + "/" + e.name);
    } catch (const FileError&) {
        // A folder that cannot be read keeps its leftovers: wasted space only.
    }
}

// Lists every entry, unfiltered, moving each name out of its entry.
std::vector<std::string> FileLayer::List(const std::string& dir) {
    std::vector<std::string> names;
    for (system_files::FolderEntry& e :
         system_files::List(dir, [](std::string_view) { return true; }))
        names.push_back(std::move(e.name));
    return names;
}

std::optional<std::uint64_t> FileLayer::FreeSpace(const std::string& dir) {
    // Windows answers for the volume of a folder that is not there.
    if (Follow(dir).kind != Target::Kind::Folder)
        return std::nullopt;
    return system_files::FreeSpace(dir);
}
