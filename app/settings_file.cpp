#include "app/settings_file.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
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
    // O_EXCL refuses whatever is at the name, a dangling link included, so
    // the file is made here or not at all.
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // A folder where the file cannot be created either: the program runs
    // without it, as it would after a first start with no drive configured.
    if (fd.get() < 0)
        return;
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(n));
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
                  std::string& line, bool* singleSectors) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            return;
        line = DefaultText(probe());
        Create(path, line);
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;

    LineSplitter splitter;
    const auto apply = [&](const std::string& text) {
        line = text;
        ApplyLine(line, probe, drive);
        if (singleSectors && line.starts_with(kSingleSectorsEntry))
            *singleSectors =
                Trimmed(std::string_view(line).substr(kSingleSectorsEntry.size())) == "1";
    };
    std::vector<char> buf(kMaxLine);
    std::size_t total = 0;
    while (total < kMaxRead) {
        const std::size_t want = std::min(buf.size(), kMaxRead - total);
        const ssize_t n = ::read(fd.get(), buf.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        if (n == 0) {
            splitter.End(apply);
            return;
        }
        total += static_cast<std::size_t>(n);
        splitter.Feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), apply);
    }
    // Cut off at the cap: a line not ended by then is not taken.
}

} // namespace settings_file
