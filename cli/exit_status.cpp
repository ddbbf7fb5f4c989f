#include "cli/exit_status.h"

#include "cli/option_table.h"

#include <algorithm>

namespace {

// "Exit status: 0 every cell copied whole; ..." with the words words() gives
// each status (empty: left out), filled into lines of at most 72 characters.
template <typename Words> std::string Paragraph(Words words) {
    constexpr char kGlue = '\x01';
    std::string flat = "Exit status:";
    bool first = true;
    for (const exit_status::Meaning& m : exit_status::kTable) {
        const std::string said = words(m);
        if (said.empty())
            continue;
        // A status never ends a line apart from its meaning.
        flat += (first ? " " : "; ") + std::to_string(m.code) + kGlue + said;
        first = false;
    }
    flat += ".";
    std::string text = Wrap(flat, 0, 72);
    std::replace(text.begin(), text.end(), kGlue, ' ');
    return text;
}

} // namespace

std::string exit_status::HelpText() {
    return Paragraph([](const Meaning& m) {
        if (!*m.words)
            return std::string();
        return std::string(m.words) + (*m.more ? std::string(" (") + m.more + ")" : "");
    });
}

std::string exit_status::VerifyHelpText() {
    return Paragraph([](const Meaning& m) { return std::string(m.verify ? m.verify : ""); });
}

const char* exit_status::Words(int code) {
    for (const Meaning& m : kTable)
        if (m.code == code && *m.words)
            return m.words;
    return nullptr;
}
