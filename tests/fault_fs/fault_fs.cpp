// A disc image that fails as a scratched disc in a drive does: a FUSE file
// system with one file, the image, whose reads fail with EIO (after a delay,
// as a drive's retries take time) when they touch a bad error-correction
// block of 16 sectors on the image's own grid. Reads go straight to the
// program (direct I/O), so what it counts is what its readers asked for:
// velmora-rip on the file, a loop device over it, GNU ddrescue.
//
//   velmora-fault-fs IMAGE MOUNTPOINT --bad FILE [--delay-ms N] [--slow-ms N]
//                    [--slow-from SECTOR] [--stats FILE] [FUSE options...]
//
// FILE holds bad block numbers (image sector / 16), one per line; a line
// "N K" makes block N weak instead: the first K reads touching it fail, the
// rest read (a weak drive). --slow-ms makes every read that succeeds take
// that long too (a slow drive), from image sector --slow-from on (0 when
// not given), so a long rip can be stopped or killed in the middle of a
// cell while the file system and the information files still read fast. It is read again whenever
// it changes, so one mount can serve a scratched disc and then a cleaned one. The stats file is
// rewritten after every read: "reads N\nfailed N\nfailed_bytes N\n".

#define FUSE_USE_VERSION 31

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kBlockBytes = std::uint64_t{16} * 2048;

struct State {
    std::string image, name, badPath, statsPath;
    int fd = -1;
    std::uint64_t size = 0;
    int delayMs = 0;
    int slowMs = 0;
    std::uint64_t slowFrom = 0; // image sector
    std::mutex lock;
    std::set<std::uint64_t> bad;
    std::map<std::uint64_t, std::uint64_t> weak; // block: reads left to fail
    struct timespec badStamp {};
    std::uint64_t reads = 0, failed = 0, failedBytes = 0;
};

State g;

void ReloadBad() {
    struct stat st {};
    if (g.badPath.empty() || ::stat(g.badPath.c_str(), &st) != 0)
        return;
    if (st.st_mtim.tv_sec == g.badStamp.tv_sec && st.st_mtim.tv_nsec == g.badStamp.tv_nsec)
        return;
    g.badStamp = st.st_mtim;
    g.bad.clear();
    g.weak.clear();
    if (FILE* f = std::fopen(g.badPath.c_str(), "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long b = 0, k = 0;
            const int n = std::sscanf(line, "%llu %llu", &b, &k);
            if (n == 1)
                g.bad.insert(b);
            else if (n == 2)
                g.weak[b] = k;
        }
        std::fclose(f);
    }
}

void WriteStats() {
    if (g.statsPath.empty())
        return;
    const std::string tmp = g.statsPath + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "reads %llu\nfailed %llu\nfailed_bytes %llu\n",
                     static_cast<unsigned long long>(g.reads),
                     static_cast<unsigned long long>(g.failed),
                     static_cast<unsigned long long>(g.failedBytes));
        std::fclose(f);
        std::rename(tmp.c_str(), g.statsPath.c_str());
    }
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (path[0] == '/' && g.name == path + 1) {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = static_cast<off_t>(g.size);
        return 0;
    }
    return -ENOENT;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, g.name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, struct fuse_file_info* fi) {
    if (path[0] != '/' || g.name != path + 1)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    fi->direct_io = 1;
    return 0;
}

int Read(const char* path, char* buf, std::size_t size, off_t off, struct fuse_file_info*) {
    if (path[0] != '/' || g.name != path + 1)
        return -ENOENT;
    const auto pos = static_cast<std::uint64_t>(off);
    if (pos >= g.size)
        return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, g.size - pos));
    bool fails = false;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        ReloadBad();
        ++g.reads;
        const auto hit = g.bad.lower_bound(pos / kBlockBytes);
        fails = size > 0 && hit != g.bad.end() && *hit <= (pos + size - 1) / kBlockBytes;
        if (size > 0)
            for (auto w = g.weak.lower_bound(pos / kBlockBytes);
                 w != g.weak.end() && w->first <= (pos + size - 1) / kBlockBytes; ++w)
                if (w->second > 0) {
                    --w->second;
                    fails = true;
                }
        if (fails) {
            ++g.failed;
            g.failedBytes += size;
        }
        WriteStats();
    }
    if (fails) {
        if (g.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(g.delayMs));
        return -EIO;
    }
    if (g.slowMs > 0 && pos + size > g.slowFrom * 2048)
        std::this_thread::sleep_for(std::chrono::milliseconds(g.slowMs));
    const ssize_t n = ::pread(g.fd, buf, size, off);
    return n < 0 ? -errno : static_cast<int>(n);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> fuseArgs = {argv[0]};
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bad" && i + 1 < argc)
            g.badPath = argv[++i];
        else if (a == "--delay-ms" && i + 1 < argc)
            g.delayMs = std::atoi(argv[++i]);
        else if (a == "--slow-ms" && i + 1 < argc)
            g.slowMs = std::atoi(argv[++i]);
        else if (a == "--slow-from" && i + 1 < argc)
            g.slowFrom = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--stats" && i + 1 < argc)
            g.statsPath = argv[++i];
        else if (g.image.empty() && !a.starts_with("-"))
            g.image = a;
        else
            fuseArgs.push_back(argv[i]); // the mount point and FUSE's own options
    }
    if (g.image.empty() || fuseArgs.size() < 2) {
        std::fprintf(stderr, "usage: velmora-fault-fs IMAGE MOUNTPOINT --bad FILE [--delay-ms N] "
                             "[--slow-ms N] [--slow-from SECTOR] [--stats FILE] [FUSE options]\n");
        return 2;
    }
    // The program runs on in the background from /, so every path is made absolute.
    auto absolute = [](std::string& path) {
        if (!path.empty() && path[0] != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd))
                path = std::string(cwd) + "/" + path;
        }
    };
    absolute(g.image);
    absolute(g.badPath);
    absolute(g.statsPath);
    g.fd = ::open(g.image.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (g.fd < 0 || ::fstat(g.fd, &st) != 0) {
        std::perror(g.image.c_str());
        return 1;
    }
    g.size = static_cast<std::uint64_t>(st.st_size);
    const std::size_t slash = g.image.find_last_of('/');
    g.name = slash == std::string::npos ? g.image : g.image.substr(slash + 1);
    ReloadBad();
    WriteStats();

    static const fuse_operations ops = [] {
        fuse_operations o{};
        o.getattr = GetAttr;
        o.readdir = ReadDir;
        o.open = Open;
        o.read = Read;
        return o;
    }();
    return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &ops, nullptr);
}
