#include "cli/exit_status.h"

#include <algorithm>
#include <sstream>

std::string exit_status::HelpText() {
    constexpr char kGlue = '\x01';
    std::string flat = "Exit status:";
    for (const Meaning& m : kTable) {
        // A status never ends a line apart from its meaning.
        flat +=
            (m.code == kTable.front().code ? " " : "; ") + std::to_string(m.code) + kGlue + m.words;
        if (*m.more)
            flat += std::string(" (") + m.more + ")";
    }
    flat += ".";
    // Words filled into lines of at most 72 characters.
    constexpr std::size_t kWidth = 72;
    std::istringstream words(flat);
    std::string text, line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    text += line + "\n";
    std::replace(text.begin(), text.end(), kGlue, ' ');
    return text;
}
