// Speed of the rip against plain copies of the same bytes, in one run:
//
// - throughput: a title set of non-zero data in three VOB parts with cells
//   that cross the part boundaries, page cache warm, the rip of every cell
//   against copying the parts with 1 MiB read and write calls;
// - many small cells: 5,000 one-sector cells against an open/write/close
//   loop writing the same 5,000 files;
// - a cell address table of 200,000 distinct rows read into the catalogue.
//
// Each timed side runs in a child process so its peak resident memory is its
// own. The rip's progress receiver decodes every message as the dialog does.
//
//   velmora_bench [--size-mib N] [--dir FOLDER] [--rounds N] [--small-cells N]

#include "catalogue/cell_table_reader.h"
#include "catalogue/rip_job.h"
#include "catalogue/title_set_finder.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"
#include "rip/rip_progress.h"
#include "rip/rip_worker.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSector = 2048;
constexpr std::size_t kBlock = 1 << 20;

void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

void WriteAll(int fd, const char* p, std::size_t n) {
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0)
            Die("write");
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void PutBe(std::vector<char>& b, std::size_t pos, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[pos + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}

// VTS_01_0.IFO with one row per (first, last) range, cell ids counting up
// under VOB ids from 1, and a header that sizes the title VOBs.
void WriteIfo(const fs::path& root,
              const std::vector<std::pair<std::uint64_t, std::uint64_t>>& cells,
              std::uint64_t vobSectors) {
    const std::size_t rows = cells.size();
    std::vector<char> ifo(2048 + 8 + 12 * rows, 0);
    const std::uint64_t ifoSectors = (ifo.size() + 2047) / 2048;
    std::memcpy(ifo.data(), "DVDVIDEO-VTS", 12);
    PutBe(ifo, 0x0C, 2 * ifoSectors + vobSectors - 1, 4);
    PutBe(ifo, 0x1C, ifoSectors - 1, 4);
    PutBe(ifo, 0xC4, ifoSectors, 4);
    PutBe(ifo, 0xE0, 1, 4);
    PutBe(ifo, 2048, 1, 2);
    PutBe(ifo, 2048 + 4, 7 + 12 * rows, 4);
    for (std::size_t c = 0; c < rows; ++c) {
        const std::size_t p = 2048 + 8 + 12 * c;
        PutBe(ifo, p, 1 + c / 255, 2);
        PutBe(ifo, p + 2, 1 + c % 255, 1);
        PutBe(ifo, p + 4, cells[c].first, 4);
        PutBe(ifo, p + 8, cells[c].second, 4);
    }
    const fs::path ifoPath = root / "VIDEO_TS" / "VTS_01_0.IFO";
    const int fd = ::open(ifoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    WriteAll(fd, ifo.data(), ifo.size());
    ::close(fd);
}

// Three parts of roughly a third each, not sector-aligned to the cells.
std::vector<std::uint64_t> BuildTitleSet(const fs::path& root, std::uint64_t totalSectors) {
    fs::create_directories(root / "VIDEO_TS");
    const std::uint64_t third = totalSectors / 3;
    std::vector<std::uint64_t> parts = {third + 17, third - 5, totalSectors - 2 * third - 12};
    std::vector<char> block(kBlock);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const fs::path path = root / "VIDEO_TS" / ("VTS_01_" + std::to_string(k + 1) + ".VOB");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            Die(path);
        for (std::uint64_t left = parts[k] * kSector; left;) {
            for (std::size_t i = 0; i < block.size(); i += 8) {
                seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
                std::memcpy(&block[i], &seed, 8);
            }
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
            WriteAll(fd, block.data(), n);
            left -= n;
        }
        ::close(fd);
    }
    // Twelve cells of equal size over the whole title set.
    constexpr int kCells = 12;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;
    cells.reserve(kCells);
    for (int c = 0; c < kCells; ++c)
        cells.emplace_back(totalSectors * c / kCells, totalSectors * (c + 1) / kCells - 1);
    WriteIfo(root, cells, totalSectors);
    return parts;
}

void ReadThrough(const fs::path& dir) {
    std::vector<char> block(kBlock);
    for (const auto& e : fs::directory_iterator(dir)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        while (::read(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
}

// Does what a receiver does with each message: decode it and keep count.
class Receiver final : public RipNotifyTarget {
public:
    void post(std::uint32_t w, std::uint32_t l) override {
        const RipProgress p = DecodeRipProgress(w, l);
        if (p.kind == RipProgress::Kind::Tick)
            m_sectors.fetch_add(511, std::memory_order_relaxed);
        else if (p.kind == RipProgress::Kind::EntryStarted)
            m_entry.store(p.value, std::memory_order_relaxed);
    }

private:
    std::atomic<std::uint64_t> m_sectors{0};
    std::atomic<std::uint32_t> m_entry{0};
};

void RipAll(const fs::path& root, const fs::path& out) {
    CRipJob job;
    ReadCellTable(job, root.string() + "/",
                  title_set_finder::FindTitleSet(root.string(), "1")->Name());
    for (const auto& e : job.m_catalogue)
        job.m_queue.push_back(e->CopyForQueue());
    Receiver receiver;
    job.m_run.m_hNotifyWnd = &receiver;
    job.m_strDestDir = out.string();
    StartRip(job);
    job.m_run.JoinWorker();
    for (const auto& e : job.m_queue)
        if (!e->m_bDone)
            std::exit(2);
}

void PlainCopy(const fs::path& root, const fs::path& out) {
    std::vector<char> block(kBlock);
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "VTS_01_" + std::to_string(k) + ".VOB";
        const int in = ::open((root / "VIDEO_TS" / name).c_str(), O_RDONLY);
        const int o = ::open((out / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0)
            Die("open");
        for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
            WriteAll(o, block.data(), static_cast<std::size_t>(n));
        ::close(in);
        ::close(o);
    }
}

// The plain side of the small-cells case: one file per cell, one write each.
void PlainSmallCopy(const fs::path& root, const fs::path& out, std::uint64_t cells) {
    std::vector<char> sector(kSector);
    const int in = ::open((root / "VIDEO_TS" / "VTS_01_1.VOB").c_str(), O_RDONLY);
    if (in < 0)
        Die("open");
    for (std::uint64_t c = 0; c < cells; ++c) {
        if (::pread(in, sector.data(), kSector, static_cast<off_t>(c * kSector)) !=
            static_cast<ssize_t>(kSector))
            Die("read");
        const std::string name = "cell" + std::to_string(c) + ".vob";
        const int o = ::open((out / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0)
            Die("open");
        WriteAll(o, sector.data(), kSector);
        ::close(o);
    }
    ::close(in);
}

struct Timing {
    double seconds;
    long maxRssKib;
};

// Runs fn in a child; wall time and the child's peak resident memory.
template <typename Fn> Timing InChild(Fn fn) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        fn();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child failed\n");
        std::exit(1);
    }
    return {s, usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t sizeMib = 1024;
    fs::path dir = fs::temp_directory_path() / "velmora-bench";
    int rounds = 3;
    std::uint64_t smallCells = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--size-mib")
            sizeMib = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--dir")
            dir = argv[i + 1];
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--small-cells")
            smallCells = std::strtoull(argv[i + 1], nullptr, 10);
    }
    const std::uint64_t sectors = sizeMib * (1 << 20) / kSector;
    const fs::path root = dir / "disc", out = dir / "out";
    fs::remove_all(dir);
    fs::create_directories(out);
    std::printf("title set: %llu MiB in three parts under %s\n",
                static_cast<unsigned long long>(sizeMib), dir.c_str());
    BuildTitleSet(root, sectors);
    ReadThrough(root / "VIDEO_TS");

    const double mib = static_cast<double>(sectors * kSector) / (1 << 20);
    double bestRip = 1e9, bestCopy = 1e9;
    long rss = 0;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
        const Timing copy = InChild([&] { PlainCopy(root, out); });
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
        const Timing rip = InChild([&] { RipAll(root, out); });
        bestCopy = std::min(bestCopy, copy.seconds);
        bestRip = std::min(bestRip, rip.seconds);
        rss = std::max(rss, rip.maxRssKib);
    }
    std::printf("plain copy, 1 MiB calls: %8.1f MiB/s\n", mib / bestCopy);
    std::printf("rip of every cell:       %8.1f MiB/s\n", mib / bestRip);
    std::printf("ratio rip/copy:          %8.2f\n", bestCopy / bestRip);
    std::printf("rip peak resident:       %8.1f MiB\n", static_cast<double>(rss) / 1024);

    // Many one-sector cells: what each cell costs beyond its bytes.
    fs::remove_all(dir);
    fs::create_directories(out);
    {
        fs::create_directories(root / "VIDEO_TS");
        std::vector<char> data(smallCells * kSector, 'v');
        const int fd = ::open((root / "VIDEO_TS" / "VTS_01_1.VOB").c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        WriteAll(fd, data.data(), data.size());
        ::close(fd);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;
        for (std::uint64_t c = 0; c < smallCells; ++c)
            cells.emplace_back(c, c);
        WriteIfo(root, cells, smallCells);
    }
    double bestSmallRip = 1e9, bestSmallCopy = 1e9;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(out);
        fs::create_directories(out);
        bestSmallCopy = std::min(bestSmallCopy,
                                 InChild([&] { PlainSmallCopy(root, out, smallCells); }).seconds);
        fs::remove_all(out);
        fs::create_directories(out);
        bestSmallRip = std::min(bestSmallRip, InChild([&] { RipAll(root, out); }).seconds);
    }
    std::printf("%llu one-sector cells: rip %.3f s, open/write/close loop %.3f s, ratio %.2f\n",
                static_cast<unsigned long long>(smallCells), bestSmallRip, bestSmallCopy,
                bestSmallRip / bestSmallCopy);

    // A table of 200,000 distinct rows.
    {
        constexpr std::uint64_t kRows = 200000;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;
        for (std::uint64_t c = 0; c < kRows; ++c)
            cells.emplace_back(c % smallCells, c % smallCells);
        WriteIfo(root, cells, smallCells);
        const auto t0 = std::chrono::steady_clock::now();
        CRipJob job;
        ReadCellTable(job, root.string() + "/", "VTS_01_0");
        const double s200k =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("catalogue of %zu distinct rows: %.3f s\n", job.m_catalogue.size(), s200k);
    }
    fs::remove_all(dir);
    return 0;
}
