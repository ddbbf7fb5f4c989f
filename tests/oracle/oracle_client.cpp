#include "oracle_client.h"

#include "child_process.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace oracle {
namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

template <typename T> T Number(std::string_view word, const std::string& line) {
    T value{};
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size())
        throw Error("velmora-oracle wrote an unexpected line: '" + line + "'");
    return value;
}

// An empty file of our own for the oracle to append sectors to.
class ScratchFile {
public:
    ScratchFile() {
        std::string name =
            (std::filesystem::temp_directory_path() / "velmora-oracle-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            throw Error("cannot create a scratch file in " + name);
        ::close(fd);
        m_path = std::move(name);
    }
    ~ScratchFile() { ::unlink(m_path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

std::vector<Cell> GroupByCell(std::span<const CellRow> rows) {
    std::vector<Cell> cells;
    for (const CellRow& row : rows) {
        auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) {
            return c.vob == row.vob && c.cell == row.cell;
        });
        if (it == cells.end())
            it = cells.insert(cells.end(), Cell{row.vob, row.cell, {}});
        it->ranges.push_back(row.sectors);
    }
    return cells;
}

Client::Client() : m_program(VELMORA_ORACLE) {}

Client::Client(std::string program) : m_program(std::move(program)) {}

std::string Client::Run(const std::vector<std::string>& args) const {
    const ChildResult r = RunChild(m_program, args);
    if (r.status != 0) {
        std::string command = m_program;
        for (const std::string& a : args)
            command += " " + a;
        throw Error(command + " exited with " + std::to_string(r.status) + ": " + r.err);
    }
    return r.out;
}

std::vector<CellRow> Client::Cells(const std::string& root, int titleSet) const {
    std::vector<CellRow> rows;
    for (const std::string& line : Lines(Run({"cells", root, std::to_string(titleSet)}))) {
        const std::vector<std::string> w = Words(line);
        if (w.size() != 4)
            throw Error("velmora-oracle wrote an unexpected line: '" + line + "'");
        rows.push_back({Number<unsigned>(w[0], line),
                        Number<unsigned>(w[1], line),
                        {Number<std::uint32_t>(w[2], line), Number<std::uint32_t>(w[3], line)}});
    }
    return rows;
}

std::string Client::Read(const std::string& root, int titleSet,
                         std::span<const Range> ranges) const {
    const ScratchFile file;
    for (const Range& r : ranges)
        Run({"read", root, std::to_string(titleSet), std::to_string(r.start),
             std::to_string(r.last), file.path()});
    std::ifstream in(file.path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Client::Read(const std::string& root, int titleSet, Range sectors) const {
    return Read(root, titleSet, std::span(&sectors, 1));
}

std::vector<CellFacts> Client::Facts(const std::string& root, int titleSet) const {
    std::vector<CellFacts> cells;
    for (const std::string& line : Lines(Run({"facts", root, std::to_string(titleSet)}))) {
        const std::vector<std::string> w = Words(line);
        if (w.size() < 5)
            throw Error("velmora-oracle wrote an unexpected line: '" + line + "'");
        CellFacts f{Number<unsigned>(w[0], line),      Number<unsigned>(w[1], line),
                    Number<std::uint64_t>(w[2], line), w[3],
                    Number<unsigned>(w[4], line),      {}};
        for (std::size_t i = 5; i < w.size(); ++i) {
            const std::size_t dot = w[i].find('.');
            if (dot == std::string::npos)
                throw Error("velmora-oracle wrote an unexpected line: '" + line + "'");
            f.chapters.push_back({Number<unsigned>(std::string_view(w[i]).substr(0, dot), line),
                                  Number<unsigned>(std::string_view(w[i]).substr(dot + 1), line)});
        }
        cells.push_back(std::move(f));
    }
    return cells;
}

} // namespace oracle
