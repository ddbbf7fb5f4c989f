#include "rip/disc_access.h"

#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/title_set_key.h"
#include "platform/vob_set.h"
#include "rip/ifo_digest.h"

#include <utility>

DiscAccess::DiscAccess(FileLayer& files, std::string root)
    : m_files(files), m_root(std::move(root)) {}

DiscAccess::~DiscAccess() = default;

DiscTree& DiscAccess::Tree() {
    if (!m_tree)
        m_tree = OpenDiscTree(m_files, m_root);
    return *m_tree;
}

VobSet& DiscAccess::Source(const std::string& titleSet) {
    auto& source = m_sources[TitleSetKey(titleSet)];
    if (!source)
        source = std::make_unique<VobSet>(Tree(), titleSet);
    return *source;
}

const std::string& DiscAccess::Digest(const std::string& titleSet) {
    auto [it, added] = m_digests.try_emplace(TitleSetKey(titleSet));
    if (added) {
        DiscTree* tree = nullptr;
        try {
            tree = &Tree();
        } catch (const FileError&) {
            // No disc to read it from: no digest, as for an unreadable file.
        }
        it->second = IfoDigest(tree, it->first);
    }
    return it->second;
}
