// Loaded with LD_PRELOAD: one device path answers as an optical drive's
// node, through the FakeDrive model. open, stat and fstat see a block
// device; ioctl takes SG_IO (or refuses it with EPERM), SG_GET_VERSION_NUM
// and BLKGETSIZE64; pread and read are the block layer's plain reads. The
// rest of the process's files are untouched. Environment: see README.md.

#include "fake_drive.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <mutex>
#include <scsi/sg.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Looks up the next definition of the symbol after this library, normally libc's, so each wrapper
// can forward calls that are not for the node; the lookup is repeated on every call rather than
// cached.
template <class F> F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Process-wide state shared by every wrapper. The mutex is recursive because read calls the
// intercepted pread while already holding it.
struct Fake {
    std::recursive_mutex lock;
    std::string device;
    std::unique_ptr<FakeDrive> drive;
    std::set<int> fds; // descriptors of the image that stand for the node
    // Each descriptor's position for read and lseek; OpenNode sets it to 0.
    std::map<int, std::uint64_t> offsets;
    bool refused = false;
    unsigned paceMs = 0; // real time each read waits, for tests that signal mid-rip
};

// Sleeps in real time, while the caller holds the lock, so every other call on the fake node waits
// out the pace too.
void Pace(const Fake* f) {
    if (f->paceMs > 0)
        ::usleep(f->paceMs * 1000);
}

Fake* TheFake() {
    // Built once, on the first intercepted call, and never freed. Without both the device and the
    // image variables it stays without a drive, and every wrapper then forwards to libc.
    static Fake* fake = [] {
        auto* f = new Fake;
        const char* device = std::getenv("VELMORA_FAKE_DRIVE");
        const char* image = std::getenv("VELMORA_FAKE_DRIVE_IMAGE");
        if (!device || !image)
            return f;
        FakeDrive::Config config;
        config.image = image;
        // The damage file is read whole in 4096-byte pieces. A file that cannot be opened leaves
        // the text empty, and a line that does not parse stops the process.
        if (const char* damage = std::getenv("VELMORA_FAKE_DRIVE_DAMAGE")) {
            std::string text, why;
            if (std::FILE* d = std::fopen(damage, "r")) {
                char buf[4096];
                for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, d)) > 0;)
                    text.append(buf, n);
                std::fclose(d);
            }
            if (!FakeDrive::ParseDamage(text, config, why)) {
                std::fprintf(stderr, "fake drive: %s\n", why.c_str());
                std::abort();
            }
        }
        const char* personality = std::getenv("VELMORA_FAKE_DRIVE_PERSONALITY");
        // A missing or unknown personality word falls back to Honours.
        config.personality = FakeDrive::ParsePersonality(personality ? personality : "")
                                 .value_or(FakeDrive::Personality::Honours);
        if (const char* state = std::getenv("VELMORA_FAKE_DRIVE_STATE"))
            config.stateFile = state;
        if (const char* log = std::getenv("VELMORA_FAKE_DRIVE_LOG"))
            config.logFile = log;
        const char* pass = std::getenv("VELMORA_FAKE_DRIVE_PASSTHROUGH");
        // Only the exact word "refused" makes SG_IO fail; any other value keeps pass-through
        // working.
        f->refused = pass && std::strcmp(pass, "refused") == 0;
        if (const char* pace = std::getenv("VELMORA_FAKE_DRIVE_PACE_MS"))
            f->paceMs = static_cast<unsigned>(std::strtoul(pace, nullptr, 10));
        f->device = device;
        f->drive = std::make_unique<FakeDrive>(std::move(config));
        return f;
    }();
    return fake;
}

bool IsFd(int fd) {
    Fake* f = TheFake();
    std::lock_guard g(f->lock);
    return f->drive && f->fds.count(fd);
}

// The node's path, or /proc/self/fd/N of one of its descriptors.
bool IsNode(const char* path) {
    Fake* f = TheFake();
    if (!f->drive || !path)
        return false;
    if (f->device == path)
        return true;
    int fd = -1;
    // Only the prefix and the number are matched, so a path that reopens one of the node's
    // descriptors through /proc counts as the node itself.
    return std::sscanf(path, "/proc/self/fd/%d", &fd) == 1 && IsFd(fd);
}

// The image file stands in for the node. It is always opened read-only, whatever access mode was
// asked for, and only O_CLOEXEC is kept from the caller's flags.
int OpenNode(int flags) {
    Fake* f = TheFake();
    const auto real = Real<int (*)(const char*, int, ...)>("open");
    const int fd = real(f->drive ? std::getenv("VELMORA_FAKE_DRIVE_IMAGE") : "/",
                        O_RDONLY | (flags & O_CLOEXEC));
    if (fd >= 0) {
        std::lock_guard g(f->lock);
        f->fds.insert(fd);
        f->offsets[fd] = 0;
    }
    return fd;
}

// Size is left at 0, so callers that want the size must use BLKGETSIZE64, as with a real block
// device.
void FillStat(struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFBLK | 0660;
    st->st_rdev = makedev(11, 9);
    st->st_blksize = 2048;
}

int Node(int flags) {
    return OpenNode(flags);
}

} // namespace

extern "C" {

// The mode is taken from the variable arguments only when O_CREAT or O_TMPFILE says one was
// passed; otherwise 0 is forwarded.
int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (IsNode(path))
        return Node(flags);
    return Real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (IsNode(path))
        return Node(flags);
    return Real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

// What a fortified open() (_FORTIFY_SOURCE) calls.
int __open_2(const char* path, int flags) { // NOLINT(bugprone-reserved-identifier): glibc's
    if (IsNode(path))
        return Node(flags);
    return Real<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) { // NOLINT(bugprone-reserved-identifier): glibc's
    if (IsNode(path))
        return Node(flags);
    return Real<int (*)(const char*, int)>("__open64_2")(path, flags);
}

// The directory descriptor plays no part in the node test: the path must equal the device string
// exactly, or be a /proc/self/fd path.
int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (IsNode(path))
        return Node(flags);
    return Real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

// Only the descriptor's membership is dropped. Its offset entry stays until OpenNode hands out the
// same number again and resets it to 0.
int close(int fd) {
    {
        Fake* f = TheFake();
        std::lock_guard g(f->lock);
        f->fds.erase(fd);
    }
    return Real<int (*)(int)>("close")(fd);
}

int fstat(int fd, struct stat* st) {
    if (IsFd(fd)) {
        FillStat(st);
        return 0;
    }
    return Real<int (*)(int, struct stat*)>("fstat")(fd, st);
}

int fstat64(int fd, struct stat64* st) {
    if (IsFd(fd)) {
        FillStat(reinterpret_cast<struct stat*>(st));
        return 0;
    }
    return Real<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}

int stat(const char* path, struct stat* st) {
    if (IsNode(path)) {
        FillStat(st);
        return 0;
    }
    return Real<int (*)(const char*, struct stat*)>("stat")(path, st);
}

int stat64(const char* path, struct stat64* st) {
    if (IsNode(path)) {
        FillStat(reinterpret_cast<struct stat*>(st));
        return 0;
    }
    return Real<int (*)(const char*, struct stat64*)>("stat64")(path, st);
}

// The third argument is always read as a pointer. On the node, the version and size requests are
// answered before the refused check, so they still work when SG_IO is refused.
int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (!IsFd(fd))
        return Real<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, arg);
    Fake* f = TheFake();
    std::lock_guard g(f->lock);
    if (request == SG_GET_VERSION_NUM) {
        *static_cast<int*>(arg) = 30527;
        return 0;
    }
    if (request == BLKGETSIZE64) {
        *static_cast<std::uint64_t*>(arg) = f->drive->Bytes();
        return 0;
    }
    if (request != SG_IO) {
        errno = ENOTTY;
        return -1;
    }
    if (f->refused) {
        errno = EPERM;
        return -1;
    }
    auto* io = static_cast<sg_io_hdr_t*>(arg);
    // Only commands whose first byte is 0x28 or 0xA8 wait the pace time, and they wait before the
    // model sees them.
    if (io->cmd_len > 0 && (io->cmdp[0] == 0x28 || io->cmdp[0] == 0xA8))
        Pace(f);
    // Any other direction, such as SG_DXFER_NONE, is sent as None.
    const auto dir = io->dxfer_direction == SG_DXFER_FROM_DEV ? PassThrough::Direction::FromDrive
                     : io->dxfer_direction == SG_DXFER_TO_DEV ? PassThrough::Direction::ToDrive
                                                              : PassThrough::Direction::None;
    const PassThrough::Reply r = f->drive->Send(
        {io->cmdp, io->cmd_len}, dir, {static_cast<std::byte*>(io->dxferp), io->dxfer_len},
        std::chrono::seconds(std::max(7u, io->timeout / 1000)));
    // A transport error leaves the header untouched and reports only errno.
    if (r.error) {
        errno = r.error;
        return -1;
    }
    io->status = r.status;
    // The masked status is the status shifted right by one, so a status of 0x02 gives 0x01.
    io->masked_status = static_cast<unsigned char>(r.status >> 1);
    io->host_status = 0;
    io->driver_status = r.status ? 0x08 : 0; // DRIVER_SENSE
    // Sense is clipped to the caller's buffer: 18 bytes of sense with mx_sb_len 32 writes 18, and
    // with mx_sb_len 8 writes 8.
    io->sb_len_wr = static_cast<unsigned char>(std::min<std::size_t>(r.senseLength, io->mx_sb_len));
    std::memcpy(io->sbp, r.sense.data(), io->sb_len_wr);
    io->resid = static_cast<int>(r.residual);
    io->duration = static_cast<unsigned>(r.took.count());
    return 0;
}

ssize_t pread(int fd, void* buf, size_t n, off_t pos) {
    if (!IsFd(fd))
        return Real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, pos);
    Fake* f = TheFake();
    std::lock_guard g(f->lock);
    Pace(f);
    int error = 0;
    // The model does the plain read under the lock, and -1 carries its errno value.
    const long got = f->drive->PlainRead(static_cast<std::uint64_t>(pos),
                                         {static_cast<std::byte*>(buf), n}, error);
    if (got < 0)
        errno = error;
    return got;
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t pos) {
    // Forwards to the intercepted pread, so both widths take the same path.
    return pread(fd, buf, n, static_cast<off_t>(pos));
}

ssize_t read(int fd, void* buf, size_t n) {
    if (!IsFd(fd))
        return Real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
    Fake* f = TheFake();
    std::lock_guard g(f->lock);
    // Reads at the descriptor's own offset and advances it only by the bytes actually returned; an
    // error or end of data leaves it unchanged.
    const ssize_t got = pread(fd, buf, n, static_cast<off_t>(f->offsets[fd]));
    if (got > 0)
        f->offsets[fd] += static_cast<std::uint64_t>(got);
    return got;
}

off_t lseek(int fd, off_t pos, int whence) {
    if (!IsFd(fd))
        return Real<off_t (*)(int, off_t, int)>("lseek")(fd, pos, whence);
    Fake* f = TheFake();
    std::lock_guard g(f->lock);
    std::uint64_t& at = f->offsets[fd];
    // Unsigned addition wraps, so a negative pos moves backward: SEEK_END with -2048 on a
    // 1000-sector image gives 2048000 - 2048 = 2045952. Any whence other than SEEK_SET or SEEK_CUR
    // counts from the end, and the result is not range-checked.
    at = whence == SEEK_SET   ? static_cast<std::uint64_t>(pos)
         : whence == SEEK_CUR ? at + static_cast<std::uint64_t>(pos)
                              : f->drive->Bytes() + static_cast<std::uint64_t>(pos);
    return static_cast<off_t>(at);
}

off64_t lseek64(int fd, off64_t pos, int whence) {
    return lseek(fd, static_cast<off_t>(pos), whence);
}

} // extern "C"
