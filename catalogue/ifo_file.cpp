#include "catalogue/ifo_file.h"

#include "catalogue/ifo_pair_error.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_text.h"

#include <cerrno>

IfoFile::IfoFile(OpenInVideoTsFn open, std::string original, std::string backup,
                 bool backupForMissing)
    : m_open(std::move(open)), m_backupForMissing(backupForMissing) {
    m_original.name = std::move(original);
    m_backup.name = std::move(backup);
}

IfoFile::~IfoFile() = default;

IfoFile::Side& IfoFile::Open(Side& side) {
    if (side.opened)
        return side;
    side.opened = true;
    try {
        side.file = m_open(side.name);
        side.path = side.file->Path();
    } catch (const FileError& e) {
        side.path = e.path();
        side.error = e.error();
        // The problem is said after the path, so the path is not said twice.
        const std::string what = e.what();
        const std::string prefix = path_text::Shown(e.path()) + ": ";
        side.problem = e.error() == ENOENT        ? std::string("not found")
                       : what.starts_with(prefix) ? what.substr(prefix.size())
                                                  : what;
    }
    return side;
}

std::string IfoFile::Try(Side& side, const Decode& decode) {
    Open(side);
    if (!side.file)
        return side.problem;
    try {
        InputFile& file = *side.file;
        decode(
            [&file](std::uint64_t pos, std::span<std::byte> buf) { return file.ReadAt(pos, buf); },
            file.Size());
        return {};
    } catch (const IfoDamage& e) {
        return e.what();
    } catch (const FileError& e) {
        const std::string what = e.what();
        const std::string prefix = path_text::Shown(e.path()) + ": ";
        return what.starts_with(prefix) ? what.substr(prefix.size()) : what;
    }
}

std::string IfoFile::Read(const Decode& decode) {
    const std::string original = Try(m_original, decode);
    if (original.empty())
        return {};
    if (m_original.error == ENOENT && !m_backupForMissing)
        throw FileError(m_original.path, ENOENT);
    const std::string backup = Try(m_backup, decode);
    // Neither there: the system's own words for the one the user knows.
    if (m_original.error == ENOENT && m_backup.error == ENOENT)
        throw FileError(m_original.path, ENOENT);
    if (!backup.empty())
        throw IfoPairError(m_original.path, m_original.error ? m_original.error : EINVAL,
                           original + "; " + path_text::Shown(m_backup.path) + ": " + backup);
    return path_text::Shown(m_original.path) + ": " + original + kUsingBackup +
           path_text::Shown(m_backup.path);
}
