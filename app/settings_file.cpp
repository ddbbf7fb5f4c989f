#include "app/settings_file.h"

#include <fstream>

namespace settings_file {

namespace {

// Blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

// One line without its end. Lines end in CR LF on disk; a file edited
// elsewhere may end them in LF alone, which reads the same.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

std::string DefaultText(const std::string& root) {
    return "[General]\r\n" + std::string(kEntry) + root + "\r\n";
}

void ApplyLine(const std::string& line, const Probe& probe, std::string& drive) {
    if (line.find(kEntry) == std::string::npos)
        return;
    // The first '=' of the line, which need not be the entry's own.
    std::string value = Trimmed(std::string_view(line).substr(line.find('=') + 1));
    if (value.empty())
        value = probe();
    drive = std::move(value);
}

void ReadOrCreate(const std::string& path, const Probe& probe, std::string& drive,
                  std::string& line) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        line = DefaultText(probe());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // A folder where the file cannot be created either: the program runs
        // without it, as it would after a first start with no drive configured.
        if (out.is_open())
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        return;
    }
    // A read error ends the loop like the end of the file: the lines read so
    // far count.
    while (ReadLine(in, line))
        ApplyLine(line, probe, drive);
}

} // namespace settings_file
