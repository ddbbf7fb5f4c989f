#include "app/settings_file.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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

// Lines end in CR LF on disk; a file edited elsewhere may end them in LF
// alone, which reads the same. A line longer than kMaxLine is dropped.
class LineSplitter {
public:
    template <class F> void Feed(std::string_view bytes, F&& onLine) {
        while (!bytes.empty()) {
            const std::size_t eol = bytes.find('\n');
            Append(bytes.substr(0, eol));
            if (eol == std::string_view::npos)
                return;
            Finish(onLine);
            bytes.remove_prefix(eol + 1);
        }
    }
    // The last line, when the file ends without a line end.
    template <class F> void End(F&& onLine) {
        if (!m_line.empty() || m_overlong)
            Finish(onLine);
    }

private:
    void Append(std::string_view part) {
        if (m_overlong)
            return;
        if (m_line.size() + part.size() > kMaxLine + 1) {
            m_overlong = true;
            m_line.clear();
            return;
        }
        m_line.append(part);
    }
    template <class F> void Finish(F&& onLine) {
        if (!m_line.empty() && m_line.back() == '\r')
            m_line.pop_back();
        if (!m_overlong && m_line.size() <= kMaxLine)
            onLine(m_line);
        m_line.clear();
        m_overlong = false;
    }

    std::string m_line;
    bool m_overlong = false;
};

void Create(const std::string& path, const std::string& text) {
    // Only where nothing is at the name, a dangling link included; the file
    // layer's output never goes through a link and appears whole or not at
    // all. A folder where the file cannot be created: the program runs
    // without it, as it would after a first start with no drive configured.
    FileLayer& files = FileLayer::System();
    try {
        if (files.At(path) != FileLayer::Entry::None)
            return;
        const std::unique_ptr<OutputFile> out = files.Create(path);
        out->WriteAt(0, std::as_bytes(std::span(text.data(), text.size())));
        out->Commit();
    } catch (const FileError&) {
    }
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
                  std::string& line, bool* singleSectors, unsigned* retries) {
    // Regular files only: a FIFO or device at the name is left alone.
    std::unique_ptr<InputFile> in;
    try {
        in = FileLayer::System().OpenRead(path);
    } catch (const FileError& e) {
        if (e.error() != ENOENT)
            return;
        line = DefaultText(probe());
        Create(path, line);
        return;
    }

    LineSplitter splitter;
    const auto apply = [&](const std::string& text) {
        line = text;
        ApplyLine(line, probe, drive);
        if (singleSectors && line.starts_with(kSingleSectorsEntry))
            *singleSectors =
                Trimmed(std::string_view(line).substr(kSingleSectorsEntry.size())) == "1";
        if (retries && line.starts_with(kRetriesEntry)) {
            const std::string n = Trimmed(std::string_view(line).substr(kRetriesEntry.size()));
            unsigned value = 0;
            if (ParseNumber(n, value) && value <= kMaxRetries)
                *retries = value;
        }
    };
    std::vector<char> buf(kMaxLine);
    std::size_t total = 0;
    while (total < kMaxRead) {
        const std::size_t want = std::min(buf.size(), kMaxRead - total);
        std::size_t n = 0;
        try {
            n = in->ReadAt(total, std::as_writable_bytes(std::span(buf.data(), want)));
        } catch (const FileError&) {
            return;
        }
        if (n == 0) {
            splitter.End(apply);
            return;
        }
        total += n;
        splitter.Feed(std::string_view(buf.data(), n), apply);
    }
    // Cut off at the cap: a line not ended by then is not taken.
}

} // namespace settings_file
