#include "platform/staged_output.h"

#include "platform/file_error.h"
#include "platform/file_rules.h"
#include "platform/hidden_name.h"
#include "platform/pending_names.h"
#include "platform/system_files.h"

#include <cerrno>
#include <utility>

StagedOutput::StagedOutput(std::string path) : m_path(std::move(path)) {
    auto [dir, base] = file_rules::SplitPath(m_path);
    m_dir = std::move(dir);
    m_base = std::move(base);
    RefuseOddTarget();
}

// The system's file is closed by now: its members went before this runs.
StagedOutput::~StagedOutput() {
    if (!m_hidden.empty())
        system_files::Delete(m_hidden);
    system_files::RemovePending(m_slot);
}

void StagedOutput::Start(bool unnamed) {
    if (unnamed && OpenUnnamed())
        return;
    TakeHiddenName([this](const std::string& hidden) { return CreateAt(hidden); });
}

bool StagedOutput::PlaceNow() {
    if (m_placed)
        return true;
    RefuseOddTarget();
    if (m_hidden.empty()) {
        if (LinkUnnamedAt(m_path) == 0) {
            m_placed = true;
            return true;
        }
        TakeHiddenName([this](const std::string& hidden) { return LinkUnnamedAt(hidden); });
    }
    const int error = MoveOntoFinal(m_hidden, true);
    if (error == kNotWhileOpen)
        return false;
    if (error != 0)
        Fail(error);
    Named();
    m_placed = true;
    return true;
}

void StagedOutput::Commit() {
    if (m_placed) {
        Close();
        return;
    }
    RefuseOddTarget();
    if (m_hidden.empty()) {
        // Where the final name is free, the unnamed file takes it at once;
        // a link never replaces, so anything there (a symlink included)
        // sends it the hidden-name-and-move way.
        if (LinkUnnamedAt(m_path) == 0) {
            try {
                Close();
            } catch (const FileError&) {
                system_files::Delete(m_path);
                throw;
            }
            return;
        }
        TakeHiddenName([this](const std::string& hidden) { return LinkUnnamedAt(hidden); });
    }
    if (const int error = MoveOntoFinal(m_hidden, false); error != 0)
        Fail(error);
    Named();
}

// Gives the file the first free hidden name that make (creating the file
// there, or linking it there) takes. Each name is registered before it
// exists, so a signal, on this thread or another, cannot leave it behind.
template <typename Make> void StagedOutput::TakeHiddenName(Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = hidden_name::Make(m_dir, m_base);
        m_slot = system_files::AddPending(hidden);
        if (!system_files::MakingPending(m_slot))
            PendingNames<char>::AwaitTheEnd();
        const int error = make(hidden);
        system_files::MadePending(m_slot);
        if (error == 0) {
            m_hidden = std::move(hidden);
            return;
        }
        system_files::RemovePending(std::exchange(m_slot, -1));
        if (!NameTaken(error))
            Fail(error);
    }
    throw FileError(m_path, EEXIST);
}

// Something at the final name that is neither a file nor a link to be
// replaced (a folder, a device node, a FIFO) is refused: moving onto a
// device node would take the node's place.
void StagedOutput::RefuseOddTarget() const {
    switch (system_files::KindAt(m_path)) {
    case system_files::NameKind::Folder:
        throw FileError(m_path, EISDIR, "exists and is not a regular file");
    case system_files::NameKind::Other:
        throw FileError(m_path, EEXIST, "exists and is not a regular file");
    case system_files::NameKind::None:
    case system_files::NameKind::Replaceable:
        break;
    }
}

void StagedOutput::Fail(int error) const {
    if (system_files::Missing(m_dir))
        throw FileError(m_dir, ENOENT);
    throw ErrorOf(m_path, error);
}

void StagedOutput::Named() {
    m_hidden.clear();
    system_files::RemovePending(std::exchange(m_slot, -1));
}
