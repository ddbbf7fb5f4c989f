// Speed of the rip against plain copies of the same bytes, in one run:
//
// - throughput: a title set of non-zero data in three VOB parts with cells
//   that cross the part boundaries, page cache warm, the rip of every cell
//   against `cat` of the parts into one file (GNU cat copies in the kernel,
//   and so shares extents on XFS and btrfs), as medians of interleaved
//   pairs: wall time, CPU time and the new space each side takes; on the
//   machine's own file system and, run as root with xfsprogs, on an XFS
//   loop mount (--xfs; said skipped where mounting is not allowed), once
//   with cells where a disc puts them (some on odd sectors, which no file
//   system with 4 KiB blocks can share) and once with every cell on an
//   even sector;
// - the same rip with and without the check against the navigation packs
//   (the title set's sectors are packs as a disc holds them: a navigation
//   pack per VOBU around random payload), as medians of pairs in alternating
//   order, and that check alone over the outputs, fed every sector or
//   reading the navigation packs only;
// - many small cells: 5,000 one-sector cells against an open/write/close
//   loop writing the same 5,000 files;
// - a cell address table of 200,000 distinct rows read into the catalogue;
// - a resume from rescue maps of 128,000 and 600,000 areas (every other
//   sector bad, the largest near the map size a rip reads): the map read,
//   its bad areas read again one by one from a disc in memory that now
//   reads them, its finished sectors' digest and the map written back.
//
// Each timed side runs in a child process so its peak resident memory is its
// own. The rip's progress receiver decodes every message as the dialog does.
//
//   velmora_bench [--size-mib N] [--dir FOLDER] [--rounds N] [--small-cells N] [--xfs]
//                 [--check-pairs N]
//
// It works in a new folder of its own inside FOLDER (default: the temporary
// folder) and removes that folder at the end.

#include "catalogue/cell_table_reader.h"
#include "catalogue/title_set_finder.h"
#include "platform/dvd_sector.h"
#include "platform/file_layer.h"
#include "platform/sector_source.h"
#include "rip/cell_check.h"
#include "rip/earlier_copy.h"
#include "rip/entry_copier.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"
#include "rip/rip_progress.h"
#include "rip/rip_worker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSector = kSectorSize;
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

// Stamps sector s of the title set as a disc holds it: a navigation pack at
// the start of each VOBU (every kVobu sectors of a cell, and at each cell's
// start) naming its cell and sector, a video pack around random payload
// elsewhere.
constexpr std::uint64_t kVobu = 200;

void StampSector(char* p, std::uint64_t s, const std::vector<std::uint64_t>& cellStarts) {
    const unsigned char pack[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                    0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    std::memcpy(p, pack, sizeof pack);
    const auto cell = static_cast<std::size_t>(
        std::upper_bound(cellStarts.begin(), cellStarts.end(), s) - cellStarts.begin() - 1);
    const std::uint64_t offset = s - cellStarts[cell];
    auto put = [&](std::size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            p[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
    };
    if (offset % kVobu != 0) {
        put(0x0E, 0x000001E0, 4);
        put(0x12, kSector - 0x14, 2);
        put(0x14, 0x81, 1);
        return;
    }
    const std::uint64_t cellEnd = cell + 1 < cellStarts.size() ? cellStarts[cell + 1] : s + kVobu;
    put(0x0E, 0x000001BB, 4);
    put(0x12, 0x12, 2);
    put(0x26, 0x000001BF, 4);
    put(0x2A, 0x3D4, 2);
    put(0x2C, 0x00, 1);
    put(0x400, 0x000001BF, 4);
    put(0x404, 0x3FA, 2);
    put(0x406, 0x01, 1);
    put(0x407 + 0x04, s, 4);
    put(0x407 + 0x08, std::min(s + kVobu, cellEnd) - s - 1, 4);
    put(0x407 + 0x18, 1 + cell / 255, 2);
    put(0x407 + 0x1B, 1 + cell % 255, 1);
    put(0x407 + 0x20, 0, 2);
}

// Three parts of roughly a third each, not sector-aligned to the cells.
// Twelve cells of equal size over the whole title set, each starting where
// the division puts it (some on odd sectors, as on a disc) or, with
// evenStarts, on the even sector at or before that.
std::vector<std::uint64_t> BuildTitleSet(const fs::path& root, std::uint64_t totalSectors,
                                         bool evenStarts = false) {
    fs::create_directories(root / "VIDEO_TS");
    constexpr int kCells = 12;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cells;
    std::vector<std::uint64_t> cellStarts;
    cells.reserve(kCells);
    auto start = [&](std::uint64_t c) {
        const std::uint64_t s = totalSectors * c / kCells;
        return evenStarts && c < kCells ? s & ~std::uint64_t{1} : s;
    };
    for (int c = 0; c < kCells; ++c) {
        cells.emplace_back(start(c), start(c + 1) - 1);
        cellStarts.push_back(cells.back().first);
    }
    const std::uint64_t third = totalSectors / 3;
    std::vector<std::uint64_t> parts = {third + 17, third - 5, totalSectors - 2 * third - 12};
    std::vector<char> block(kBlock);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::uint64_t sector = 0;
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
            for (std::size_t at = 0; at < n; at += kSector)
                StampSector(&block[at], sector++, cellStarts);
            WriteAll(fd, block.data(), n);
            left -= n;
        }
        ::close(fd);
    }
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

void RipAll(const fs::path& root, const fs::path& out, bool check = true) {
    CRipJob job;
    job.m_run.m_bCheckCopies = check;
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
    // The check must have had real work: packs that agree throughout.
    if (!job.m_run.m_mismatched.empty())
        std::exit(3);
}

// The check alone over the rip's outputs, page cache warm: fed every sector
// as the rip feeds it, or reading just the navigation packs as a copy that
// never passes through memory would have to.
void CheckOutputs(const fs::path& root, const fs::path& out) {
    CRipJob job;
    ReadCellTable(job, root.string() + "/",
                  title_set_finder::FindTitleSet(root.string(), "1")->Name());
    std::vector<char> block(kBlock);
    double fed = 0, navOnly = 0;
    std::uint64_t reads = 0, sectors = 0;
    for (const auto& e : job.m_catalogue) {
        const int fd = ::open(OutputPath(out.string(), *e).c_str(), O_RDONLY);
        if (fd < 0)
            Die("open");
        const std::uint64_t start = e->m_dwStart;
        CellCheck full(e->m_nVobId, e->m_nCellId, e->RunsWithinVobs());
        CellCheck nav(e->m_nVobId, e->m_nCellId, e->RunsWithinVobs());
        // As the rip does: the last VOBU may run past the title VOBs' end.
        if (e->m_titleVobSectors > 0) {
            full.SetTitleVobEnd(e->m_titleVobSectors);
            nav.SetTitleVobEnd(e->m_titleVobSectors);
        }
        std::uint64_t at = start;
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) {
            const auto t0 = std::chrono::steady_clock::now();
            full.Feed(at, std::as_bytes(std::span(block.data(), static_cast<std::size_t>(n))));
            fed += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            at += static_cast<std::uint64_t>(n) / kSector;
        }
        const auto t0 = std::chrono::steady_clock::now();
        nav.CheckNavigationOnly([&](std::uint64_t, std::uint64_t o,
                                    std::span<std::byte> buf) -> std::size_t {
            ++reads;
            const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(o * kSector));
            return n > 0 ? static_cast<std::size_t>(n) / kSector : 0;
        });
        navOnly += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!full.Finish().Agrees() || !nav.Finish().Agrees())
            std::exit(3);
        sectors += e->CopySectors();
        ::close(fd);
    }
    std::printf("check fed every sector of the outputs (reads not counted): %.3f s\n", fed);
    std::printf("check reading navigation packs only: %.3f s, %llu reads for "
                "%llu sectors (1 in %llu)\n",
                navOnly, static_cast<unsigned long long>(reads),
                static_cast<unsigned long long>(sectors),
                static_cast<unsigned long long>(reads ? sectors / reads : 0));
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
    double cpuSeconds = 0; // user + system
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs fn in a child; wall time, CPU time and the child's peak resident memory.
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
    return {s, usage.ru_maxrss, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

// `cat` of the three parts into one file, as a shell would run it.
void CatParts(const fs::path& root, const fs::path& out) {
    const int o = ::open((out / "all.vob").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || ::dup2(o, STDOUT_FILENO) < 0)
        Die("open");
    const std::string parts[] = {(root / "VIDEO_TS" / "VTS_01_1.VOB").string(),
                                 (root / "VIDEO_TS" / "VTS_01_2.VOB").string(),
                                 (root / "VIDEO_TS" / "VTS_01_3.VOB").string()};
    ::execlp("cat", "cat", parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), nullptr);
    Die("cat");
}

// Free space once it has settled: XFS frees a removed file's blocks in the
// background, so a reading taken at once can count them on the next side.
double FreeMib(const fs::path& dir) {
    auto read = [&] {
        ::sync();
        struct statvfs st {};
        ::statvfs(dir.c_str(), &st);
        return static_cast<double>(st.f_bfree) * static_cast<double>(st.f_frsize) / (1 << 20);
    };
    double last = read();
    for (int i = 0; i < 100; ++i) {
        ::usleep(20000);
        const double now = read();
        if (now == last)
            break;
        last = now;
    }
    return last;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The rip of every cell against cat of the same bytes, in interleaved pairs
// on the file system of dir; prints medians. Returns the rip's peak memory.
long CompareWithCat(const std::string& label, const fs::path& dir, std::uint64_t sectors,
                    int rounds, bool evenStarts = false) {
    const fs::path root = dir / "disc", out = dir / "out";
    fs::remove_all(dir / "disc");
    fs::create_directories(out);
    BuildTitleSet(root, sectors, evenStarts);
    ReadThrough(root / "VIDEO_TS");
    std::vector<double> ripTime, catTime, ripCpu, catCpu, ripSpace, catSpace;
    long rss = 0;
    auto side = [&](auto fn, std::vector<double>& time, std::vector<double>& cpu,
                    std::vector<double>& space) {
        fs::remove_all(out);
        fs::create_directories(out);
        const double before = FreeMib(dir);
        const Timing t = InChild(fn);
        time.push_back(t.seconds);
        cpu.push_back(t.cpuSeconds);
        space.push_back(before - FreeMib(dir));
        return t;
    };
    for (int r = 0; r < rounds; ++r) {
        side([&] { CatParts(root, out); }, catTime, catCpu, catSpace);
        rss = std::max(rss, side([&] { RipAll(root, out); }, ripTime, ripCpu, ripSpace).maxRssKib);
    }
    fs::remove_all(out);
    fs::remove_all(root);
    const double mib = static_cast<double>(sectors * kSector) / (1 << 20);
    std::printf("%s, %.0f MiB, medians of %d interleaved pairs:\n", label.c_str(), mib, rounds);
    std::printf("  time:      rip %.3f s, cat %.3f s, rip/cat %.2f (%.0f MiB/s)\n", Median(ripTime),
                Median(catTime), Median(ripTime) / Median(catTime), mib / Median(ripTime));
    std::printf("  CPU:       rip %.3f s, cat %.3f s, rip/cat %.2f\n", Median(ripCpu),
                Median(catCpu), Median(ripCpu) / std::max(Median(catCpu), 1e-3));
    std::printf("  new space: rip %.1f MiB, cat %.1f MiB\n", Median(ripSpace), Median(catSpace));
    return rss;
}

// The rip with and without the check against the navigation packs, in
// pairs whose order alternates, then the check alone over the outputs. Wall
// time is what the user waits; CPU time shows the check's own cost on a
// machine that others share.
void CompareCheck(const fs::path& dir, std::uint64_t sectors, int pairs) {
    const fs::path root = dir / "disc", out = dir / "out";
    fs::remove_all(root);
    fs::create_directories(out);
    BuildTitleSet(root, sectors);
    ReadThrough(root / "VIDEO_TS");
    std::vector<double> wall, cpu;
    for (int r = 0; r < pairs; ++r) {
        Timing t[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool check = (r + k) % 2 == 0;
            fs::remove_all(out);
            fs::create_directories(out);
            ::sync();
            t[check ? 0 : 1] = InChild([&] { RipAll(root, out, check); });
        }
        wall.push_back(t[0].seconds / t[1].seconds);
        cpu.push_back(t[0].cpuSeconds / t[1].cpuSeconds);
    }
    std::printf("rip with the check / without, medians of %d pairs: time %.3f, CPU %.3f\n", pairs,
                Median(wall), Median(cpu));
    CheckOutputs(root, out);
    fs::remove_all(out);
    fs::remove_all(root);
}

// An XFS file system (reflink on, as mkfs.xfs makes it) on a loop mount in
// dir, for as long as the object lives. Needs root and xfsprogs.
class XfsMount {
public:
    XfsMount(const fs::path& dir, std::uint64_t sizeMib) : m_mount(dir / "xfs") {
        const fs::path image = dir / "xfs.img";
        fs::create_directories(m_mount);
        const std::string make = "truncate -s " + std::to_string(sizeMib * 3 + 512) + "M '" +
                                 image.string() + "' && mkfs.xfs -q -f '" + image.string() +
                                 "' && mount -o loop '" + image.string() + "' '" +
                                 m_mount.string() + "'";
        m_ok = ::geteuid() == 0 && std::system(make.c_str()) == 0;
        if (!m_ok)
            fs::remove(image);
    }
    ~XfsMount() {
        if (m_ok)
            std::system(("umount '" + m_mount.string() + "'").c_str());
        fs::remove_all(m_mount.parent_path() / "xfs.img");
        fs::remove_all(m_mount);
    }
    XfsMount(const XfsMount&) = delete;
    XfsMount& operator=(const XfsMount&) = delete;
    bool Ok() const { return m_ok; }
    const fs::path& Path() const { return m_mount; }

private:
    fs::path m_mount;
    bool m_ok = false;
};

} // namespace

// A disc in memory that reads every sector (a pack header and nothing
// else), and an output that keeps nothing: the map's costs alone.
class PackDisc final : public SectorSource {
public:
    explicit PackDisc(std::uint64_t total) : m_total(total) {}
    ReadResult Read(std::uint64_t, std::size_t count, std::span<std::byte> buf, bool) override {
        for (std::size_t i = 0; i < count; ++i) {
            std::byte* p = buf.data() + i * kSector;
            p[0] = p[1] = std::byte{0};
            p[2] = std::byte{1};
            p[3] = std::byte{0xBA};
        }
        return {};
    }
    std::uint64_t TotalSectors() const override { return m_total; }

private:
    std::uint64_t m_total;
};

class NoOutput final : public OutputFile {
public:
    void Reserve(std::uint64_t) override {}
    void WriteAt(std::uint64_t, std::span<const std::byte>) override {}
    void Commit() override {}
    const std::string& Path() const override { return m_path; }

private:
    std::string m_path = "nowhere";
};

void MapResume(std::uint64_t areas) {
    const std::uint64_t sectors = areas;
    const auto entry = CellEntry::Make("VTS_01_0", 1, 1, {0, sectors});
    std::string text;
    {
        RescueMap map(sectors, RescueMap::Status::Finished,
                      {"bench", 1, 1, {{0, static_cast<std::uint32_t>(sectors - 1)}}});
        for (std::uint64_t s = 1; s < sectors; s += 2)
            map.Set(s, 1, RescueMap::Status::Bad);
        text = map.Text();
    }
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    const auto t0 = Clock::now();
    auto map = RescueMap::Parse(text);
    if (!map || map->AreaCount() != areas)
        Die("the bench's map does not read back");
    map->RetryBad();
    const double parse = since(t0);
    const auto t1 = Clock::now();
    std::vector<std::byte> buffer(512 * kSector);
    EntryCopier copier({[] { return true; }, {}, {}, {}}, buffer);
    PackDisc disc(sectors);
    NoOutput out;
    copier.Copy(entry->Runs(), disc, out, *map);
    const double passes = since(t1);
    const auto t2 = Clock::now();
    const auto digest = EarlierCopy::FinishedDigest(
        *map,
        [&](std::uint64_t, std::span<std::byte> buf) {
            disc.Read(0, buf.size() / kSector, buf, false);
            return buf.size();
        },
        buffer);
    const std::string written = map->Text();
    const double after = since(t2);
    std::printf("resume from a map of %llu areas (%.1f MiB): read %.3f s, rescue passes %.3f s, "
                "digest and map written %.3f s, in all %.3f s%s\n",
                static_cast<unsigned long long>(areas),
                static_cast<double>(text.size()) / (1 << 20), parse, passes, after, since(t0),
                digest && map->Whole() && !written.empty() ? "" : " (WRONG RESULT)");
}

int main(int argc, char** argv) {
    std::uint64_t sizeMib = 1024;
    if (argc == 2 && std::string(argv[1]) == "--maps-only") {
        MapResume(128000);
        MapResume(600000);
        return 0;
    }
    fs::path dir = fs::temp_directory_path();
    int rounds = 3;
    std::uint64_t smallCells = 5000;
    int checkPairs = 7;
    bool xfs = false;
    for (int i = 1; i < argc; ++i)
        xfs = xfs || std::string(argv[i]) == "--xfs";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--xfs") {
            --i;
            continue;
        }
        if (a == "--size-mib")
            sizeMib = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--dir")
            dir = argv[i + 1];
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--small-cells")
            smallCells = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--check-pairs")
            checkPairs = std::atoi(argv[i + 1]);
    }
    const std::uint64_t sectors = sizeMib * (1 << 20) / kSector;
    // A folder of its own inside the one given, made new: the bench empties
    // and removes only that, never what else the given folder holds.
    std::string own = (dir / "velmora-bench.XXXXXX").string();
    if (::mkdtemp(own.data()) == nullptr) {
        std::fprintf(stderr, "velmora_bench: cannot make a folder in %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    dir = own;
    const fs::path root = dir / "disc", out = dir / "out";
    std::printf("title set: %llu MiB in three parts\n", static_cast<unsigned long long>(sizeMib));
    const long rss = CompareWithCat("this machine, " + dir.string(), dir, sectors, rounds);
    std::printf("rip peak resident: %.1f MiB\n", static_cast<double>(rss) / 1024);
    if (xfs) {
        // A cell that starts on an odd sector cannot share a 4 KiB block with
        // the disc: its copy starts mid-block. Four of the twelve do here.
        const XfsMount mount(dir, sizeMib);
        if (mount.Ok()) {
            CompareWithCat("XFS loop mount, 4 of 12 cells on odd sectors", mount.Path(), sectors,
                           rounds);
            CompareWithCat("XFS loop mount, every cell on an even sector", mount.Path(), sectors,
                           rounds, true);
        } else {
            std::printf("XFS loop mount: skipped (needs root, xfsprogs and loop devices)\n");
        }
    }

    if (checkPairs > 0)
        CompareCheck(dir, sectors, checkPairs);

    // Many one-sector cells: what each cell costs beyond its bytes.
    fs::remove_all(dir);
    fs::create_directories(out);
    {
        fs::create_directories(root / "VIDEO_TS");
        std::vector<char> data(smallCells * kSector, 'v');
        std::vector<std::uint64_t> starts;
        for (std::uint64_t c = 0; c < smallCells; ++c)
            starts.push_back(c);
        for (std::uint64_t c = 0; c < smallCells; ++c)
            StampSector(&data[c * kSector], c, starts);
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
    MapResume(128000);
    MapResume(600000);
    fs::remove_all(dir);
    return 0;
}
