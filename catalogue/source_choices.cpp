#include "catalogue/source_choices.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

std::string_view Bare(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

int IndexOf(const std::vector<std::string>& entries, const std::string& root) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (SameRoot(entries[i], root))
            return static_cast<int>(i);
    return -1;
}

} // namespace

bool SameRoot(const std::string& a, const std::string& b) {
    return Bare(a) == Bare(b);
}

SourceChoices::SourceChoices(UserState& state, Check exists)
    : m_state(state), m_exists(std::move(exists)) {}

void SourceChoices::Name(const std::string& root, const std::string& titleSet) {
    std::erase_if(m_named, [&](const std::string& r) { return SameRoot(r, root); });
    m_named.insert(m_named.begin(), root);
    m_state.Remember(root);
    m_namedChoice = root;
    m_pendingTitleSet = titleSet;
}

std::vector<std::string> SourceChoices::Entries(const std::vector<std::string>& drives) const {
    std::vector<std::string> entries;
    const auto add = [&](const std::string& root) {
        if (!root.empty() && IndexOf(entries, root) < 0)
            entries.push_back(root);
    };
    for (const std::string& root : drives)
        add(root);
    for (const std::string& root : m_named)
        add(root);
    for (const std::string& root : m_state.recent)
        if (IndexOf(entries, root) < 0 && m_exists(root))
            add(root);
    return entries;
}

int SourceChoices::Preferred(const std::vector<std::string>& entries) const {
    if (entries.empty())
        return -1;
    return std::max(m_namedChoice.empty() ? 0 : IndexOf(entries, m_namedChoice), 0);
}

std::string SourceChoices::TakeTitleSet(const std::string& root) {
    if (m_namedChoice.empty() || !SameRoot(root, m_namedChoice))
        return {};
    return std::exchange(m_pendingTitleSet, std::string());
}

std::string SourceChoices::RememberedTitleSet(const std::string& root) const {
    return SameRoot(root, m_state.source) ? m_state.titleSet : std::string();
}

void SourceChoices::Chose(const std::string& root, const std::string& titleSet) {
    if (!SameRoot(root, m_state.source))
        m_state.titleSet.clear();
    m_state.source = root;
    if (!titleSet.empty())
        m_state.titleSet = titleSet;
    // Turning to another entry ends a named source's turn; turning back to
    // one of them makes it the choice again.
    if (m_namedChoice.empty() || !SameRoot(root, m_namedChoice))
        m_pendingTitleSet.clear();
    const bool named = std::any_of(m_named.begin(), m_named.end(),
                                   [&](const std::string& r) { return SameRoot(r, root); });
    m_namedChoice = named ? root : std::string();
}
