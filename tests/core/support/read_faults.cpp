// Loaded into velmora-rip with LD_PRELOAD: reads of a damaged disc, under
// the program's own pread and copy_file_range, and a kernel that refuses to
// copy between two files. Environment:
//   VELMORA_FAULT_SECTORS  "first+count": sectors of files ending in .VOB
//                          whose blocks of 16 fail with EIO (none when
//                          unset); a copy inside the kernel stops short of
//                          them, as a kernel copy stops at a read error
//   VELMORA_FAULT_COPY     "EXDEV" or "EINVAL", optionally "@N": every
//                          copy_file_range from the Nth on (1 when not
//                          given) fails so
//   VELMORA_FAULT_SLOW_SYNC milliseconds every fdatasync takes longer (a
//                          slow USB stick), for races between two rips
//   VELMORA_FAULT_LOG      a file that receives "N\nF failed\n" at exit: the
//                          sectors asked of .VOB files by pread, failed
//                          reads included, and those the kernel copied from
//                          them; then the calls (pread or copy_file_range)
//                          that failed on a fault
//   VELMORA_FAULT_NO_TMPFILE set: open refuses unnamed files (O_TMPFILE)
//                          with EOPNOTSUPP, as FUSE, vfat and NFS do, so
//                          outputs take the hidden-name way
//   VELMORA_FAULT_SIGNALS  "SECTOR:SIG,SIG,...": the first read of a .VOB
//                          that takes in its sector SECTOR raises these
//                          signals one after another, each handled before
//                          the next, and then reads (a session ending, or
//                          a user pressing Ctrl+C again and again, while the
//                          drive reads)

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<std::uint64_t> g_sectors{0};
std::atomic<std::uint64_t> g_failed{0};

std::atomic<unsigned> g_copyCalls{0};

bool IsVob(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n < 4)
        return false;
    path[n] = '\0';
    return std::strcmp(path + n - 4, ".VOB") == 0;
}

// The failing sectors [first, first + count); count 0 when none. A drive
// fails whole blocks of 16 sectors, so the faults are widened to the blocks
// (of the file's own numbering) that hold them.
std::pair<std::uint64_t, std::uint64_t> FaultSectors() {
    const char* spec = std::getenv("VELMORA_FAULT_SECTORS");
    unsigned long long first = 0, count = 0;
    if (!spec || std::sscanf(spec, "%llu+%llu", &first, &count) != 2 || count == 0)
        return {0, 0};
    const std::uint64_t from = first / 16 * 16, to = (first + count + 15) / 16 * 16;
    return {from, to - from};
}

std::atomic<bool> g_signalled{false};

// Raises the signals VELMORA_FAULT_SIGNALS asks for when bytes [pos, pos +
// len) of a VOB take in its sector, once.
void SignalAt(std::uint64_t pos, std::uint64_t len) {
    const char* spec = std::getenv("VELMORA_FAULT_SIGNALS");
    unsigned long long sector = 0;
    int used = 0;
    if (!spec || std::sscanf(spec, "%llu:%n", &sector, &used) != 1 || used == 0)
        return;
    if (pos > sector * 2048 || sector * 2048 >= pos + len || g_signalled.exchange(true))
        return;
    for (const char* p = spec + used; *p;) {
        char* end = nullptr;
        const long signal = std::strtol(p, &end, 10);
        if (end == p)
            break;
        std::raise(static_cast<int>(signal));
        p = *end == ',' ? end + 1 : end;
    }
}

// Whether this read of fd is to fail; counts reads of VOB parts.
bool Fails(int fd, std::size_t len, off_t pos) {
    if (!IsVob(fd))
        return false;
    SignalAt(static_cast<std::uint64_t>(pos), len);
    g_sectors += len / 2048;
    const auto [first, count] = FaultSectors();
    const auto a = static_cast<std::uint64_t>(pos) / 2048;
    const auto b = (static_cast<std::uint64_t>(pos) + len + 2047) / 2048;
    const bool fails = a < first + count && first < b;
    g_failed += fails;
    return fails;
}

// The error every copy_file_range is to fail with from now on; 0 for none.
int RefusedCopy() {
    const char* spec = std::getenv("VELMORA_FAULT_COPY");
    if (!spec)
        return 0;
    unsigned from = 1;
    if (const char* at = std::strchr(spec, '@'))
        from = static_cast<unsigned>(std::strtoul(at + 1, nullptr, 10));
    if (++g_copyCalls < from)
        return 0;
    return std::strncmp(spec, "EXDEV", 5) == 0 ? EXDEV : EINVAL;
}

template <typename Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

struct Report {
    Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report() {
        if (const char* log = std::getenv("VELMORA_FAULT_LOG"))
            if (FILE* f = std::fopen(log, "w")) {
                std::fprintf(f, "%llu\n%llu failed\n",
                             static_cast<unsigned long long>(g_sectors.load()),
                             static_cast<unsigned long long>(g_failed.load()));
                std::fclose(f);
            }
    }
} g_report;

} // namespace

using PreadFn = ssize_t (*)(int, void*, std::size_t, off_t);

namespace {

ssize_t FaultyPread(PreadFn next, int fd, void* buf, std::size_t len, off_t pos) {
    if (Fails(fd, len, pos)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buf, len, pos);
}

} // namespace

extern "C" ssize_t pread(int fd, void* buf, std::size_t len, off_t pos) {
    static const auto next = Next<PreadFn>("pread");
    return FaultyPread(next, fd, buf, len, pos);
}

extern "C" ssize_t pread64(int fd, void* buf, std::size_t len, off_t pos) {
    static const auto next = Next<PreadFn>("pread64");
    return FaultyPread(next, fd, buf, len, pos);
}

using CopyFn = ssize_t (*)(int, off64_t*, int, off64_t*, std::size_t, unsigned);

extern "C" ssize_t copy_file_range(int in, off64_t* inPos, int out, off64_t* outPos,
                                   std::size_t len, unsigned flags) {
    static const auto next = Next<CopyFn>("copy_file_range");
    if (const int error = RefusedCopy()) {
        errno = error;
        return -1;
    }
    if (!inPos || !IsVob(in))
        return next(in, inPos, out, outPos, len, flags);
    SignalAt(static_cast<std::uint64_t>(*inPos), len);
    const auto [first, count] = FaultSectors();
    const auto pos = static_cast<std::uint64_t>(*inPos);
    if (count > 0 && pos < (first + count) * 2048 && first * 2048 < pos + len) {
        if (pos >= first * 2048) {
            ++g_failed;
            errno = EIO;
            return -1;
        }
        len = static_cast<std::size_t>(first * 2048 - pos);
    }
    const ssize_t n = next(in, inPos, out, outPos, len, flags);
    if (n > 0)
        g_sectors += static_cast<std::uint64_t>(n) / 2048;
    return n;
}

using SyncFn = int (*)(int);

extern "C" int fdatasync(int fd) {
    static const auto next = Next<SyncFn>("fdatasync");
    if (const char* ms = std::getenv("VELMORA_FAULT_SLOW_SYNC"))
        ::usleep(static_cast<useconds_t>(std::strtoul(ms, nullptr, 10) * 1000));
    return next(fd);
}

namespace {

using OpenFn = int (*)(const char*, int, ...);

// Unnamed files refused when asked; every other open as the system does it.
int OpenNoTmpfile(OpenFn next, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("VELMORA_FAULT_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const auto next = Next<OpenFn>("open");
    // The mode is there only when the flags ask for one, as open reads it.
    va_list args;
    va_start(args, flags);
    const bool withMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    // The analyzer on some machines loses va_start through the variadic
    // definition of a libc function and reports the va_list as uninitialised.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const mode_t mode = withMode ? va_arg(args, mode_t) : 0;
    va_end(args);
    return OpenNoTmpfile(next, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static const auto next = Next<OpenFn>("open64");
    // The mode is there only when the flags ask for one, as open reads it.
    va_list args;
    va_start(args, flags);
    const bool withMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    // The analyzer on some machines loses va_start through the variadic
    // definition of a libc function and reports the va_list as uninitialised.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const mode_t mode = withMode ? va_arg(args, mode_t) : 0;
    va_end(args);
    return OpenNoTmpfile(next, path, flags, mode);
}
