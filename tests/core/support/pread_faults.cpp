// Loaded into velmora-rip with LD_PRELOAD: reads of a damaged disc, under
// the program's own pread. Environment:
//   VELMORA_FAULT_SECTORS  "first+count": sectors of files ending in .VOB
//                          that fail with EIO (none when unset)
//   VELMORA_FAULT_LOG      a file that receives "N\n" at exit: the sectors
//                          asked of .VOB files, failed reads included

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::atomic<std::uint64_t> g_sectors{0};

// Whether this read of fd is to fail; counts reads of VOB parts.
bool Fails(int fd, std::size_t len, off_t pos) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n < 4)
        return false;
    path[n] = '\0';
    if (std::strcmp(path + n - 4, ".VOB") != 0)
        return false;
    g_sectors += len / 2048;
    const char* spec = std::getenv("VELMORA_FAULT_SECTORS");
    unsigned long long first = 0, count = 0;
    if (!spec || std::sscanf(spec, "%llu+%llu", &first, &count) != 2)
        return false;
    const auto a = static_cast<std::uint64_t>(pos) / 2048;
    const auto b = (static_cast<std::uint64_t>(pos) + len + 2047) / 2048;
    return a < first + count && first < b;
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
                std::fprintf(f, "%llu\n", static_cast<unsigned long long>(g_sectors.load()));
                std::fclose(f);
            }
    }
} g_report;

} // namespace

using PreadFn = ssize_t (*)(int, void*, std::size_t, off_t);

extern "C" ssize_t pread(int fd, void* buf, std::size_t len, off_t pos) {
    static const auto next = Next<PreadFn>("pread");
    if (Fails(fd, len, pos)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buf, len, pos);
}

extern "C" ssize_t pread64(int fd, void* buf, std::size_t len, off_t pos) {
    static const auto next = Next<PreadFn>("pread64");
    if (Fails(fd, len, pos)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buf, len, pos);
}
