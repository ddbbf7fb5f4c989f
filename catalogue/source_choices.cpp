#include "catalogue/source_choices.h"

#include <algorithm>
#include <string_view>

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

SourceChoices::SourceChoices(UserState& state, std::string configuredDrive, Check exists,
                             Check usable)
    : m_state(state), m_configured(std::move(configuredDrive)), m_exists(std::move(exists)),
      m_usable(std::move(usable)) {}

void SourceChoices::Name(const std::string& root) {
    std::erase_if(m_named, [&](const std::string& r) { return SameRoot(r, root); });
    m_named.insert(m_named.begin(), root);
    m_state.Remember(root);
    m_choseThisRun = true;
}

std::vector<std::string> SourceChoices::Entries(const std::vector<std::string>& drives) const {
    std::vector<std::string> entries;
    const auto add = [&](const std::string& root) {
        if (!root.empty() && IndexOf(entries, root) < 0)
            entries.push_back(root);
    };
    for (const std::string& root : m_named)
        add(root);
    // The configured drive is probed only when no drive or named source
    // stands for it already.
    if (!m_configured.empty() && IndexOf(entries, m_configured) < 0 &&
        (IndexOf(drives, m_configured) >= 0 || m_usable(m_configured)))
        add(m_configured);
    for (const std::string& root : drives)
        add(root);
    for (const std::string& root : m_state.recent)
        if (IndexOf(entries, root) < 0 && m_exists(root))
            add(root);
    return entries;
}

int SourceChoices::Preferred(const std::vector<std::string>& entries) const {
    if (entries.empty())
        return -1;
    const int current = IndexOf(entries, m_state.source);
    const int configured = IndexOf(entries, m_configured);
    // A choice of this run wins; at the first opening the configured drive,
    // holding a disc, goes before the source remembered from an earlier run.
    if (current >= 0 && (m_choseThisRun || configured < 0))
        return current;
    return configured >= 0 ? configured : 0;
}

void SourceChoices::Chose(const std::string& root, const std::string& titleSet) {
    if (!SameRoot(root, m_state.source))
        m_state.titleSet.clear();
    m_state.source = root;
    m_choseThisRun = true;
    if (!titleSet.empty())
        m_state.titleSet = titleSet;
}
