#include "platform/file_layer.h"

#include "platform/drive_file.h"
#include "platform/file_error.h"
#include "platform/file_rules.h"
#include "platform/pending_names.h"
#include "platform/staged_output.h"
#include "platform/system_files.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <new>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// Hidden temporary names that a signal handler may have to remove. Only the
// fallback temporaries and the instant of a commit have names; an O_TMPFILE
// output has none until it is committed.
PendingNames<char>& Pending() {
    static PendingNames<char> names;
    return names;
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(std::string path, int fd, bool blockDevice, bool image)
        : m_path(std::move(path)), m_fd(fd), m_blockDevice(blockDevice), m_image(image) {}

    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        // A drive asked through the page cache also reads ahead, and on a
        // damaged disc every read-ahead into a bad block is one more failed
        // read that takes the drive seconds: devices are read as asked.
        if (m_blockDevice)
            return ReadAtUncached(pos, buf);
        return ReadLoop(m_fd.get(), pos, buf);
    }

    // O_DIRECT on a second descriptor of the file; EINVAL is the alignment
    // the file system does not take.
    std::size_t ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) override {
        const auto direct = [this](std::uint64_t at,
                                   std::span<std::byte> bounce) -> std::optional<std::size_t> {
            if (m_direct.get() < 0) {
                const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
                m_direct.reset(::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NONBLOCK));
                if (m_direct.get() < 0)
                    return std::nullopt;
            }
            try {
                return ReadLoop(m_direct.get(), at, bounce);
            } catch (const FileError& e) {
                if (e.error() != EINVAL)
                    throw;
                return std::nullopt;
            }
        };
        // Without O_DIRECT: drop what the cache holds of the area and read
        // without read-ahead, so the drive is asked for these sectors alone.
        const auto cached = [this](std::uint64_t at, std::span<std::byte> to) {
            ::posix_fadvise(m_fd.get(), static_cast<off_t>(at), static_cast<off_t>(to.size()),
                            POSIX_FADV_DONTNEED);
            ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_RANDOM);
            const std::size_t got = ReadLoop(m_fd.get(), at, to);
            ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_NORMAL);
            return got;
        };
        return m_directReads.Read(pos, buf, direct, cached);
    }

    std::uint64_t Size() override {
        if (m_blockDevice) {
            std::uint64_t bytes = 0;
            if (::ioctl(m_fd.get(), BLKGETSIZE64, &bytes) != 0)
                throw FileError(m_path, errno);
            return bytes;
        }
        struct stat st {};
        if (::fstat(m_fd.get(), &st) != 0)
            throw FileError(m_path, errno);
        return static_cast<std::uint64_t>(st.st_size);
    }

    const std::string& Path() const override { return m_path; }

    KernelSource Kernel() const override {
        return m_blockDevice ? KernelSource{} : KernelSource{this, 0};
    }

    int Descriptor() const { return m_fd.get(); }

    // Why a drive is read here rather than through pass-through, for the
    // first copy that reads it.
    void SetNote(std::string note) { m_note = std::move(note); }
    void Steer(const ReadSteering& steering) override {
        if (!m_note.empty() && steering.note)
            steering.note(std::exchange(m_note, {}));
    }

    // An image's or a drive's own byte 0 is the disc's; where a file of a
    // mounted disc lies is the disc tree's to ask.
    std::optional<std::uint64_t> DiscOffset() override {
        if (m_image)
            return 0;
        return std::nullopt;
    }

private:
    std::size_t ReadLoop(int fd, std::uint64_t pos, std::span<std::byte> buf) {
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n =
                ::pread(fd, buf.data() + got, buf.size() - got, static_cast<off_t>(pos + got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(m_path, errno);
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    std::string m_path;
    UniqueFd m_fd;
    bool m_blockDevice;
    bool m_image; // opened as a disc image: its own byte 0 is the disc's
    UniqueFd m_direct;
    file_rules::DirectReads m_directReads;
    std::string m_note;
};

class PosixOutputFile final : public StagedOutput {
public:
    PosixOutputFile(std::string path, bool unnamed) : StagedOutput(std::move(path)) {
        Start(unnamed);
    }

    void Reserve(std::uint64_t size) override {
        if (::ftruncate(m_fd.get(), static_cast<off_t>(size)) != 0)
            throw FileError(Path(), errno);
        // Reserving the blocks makes a full disk fail here rather than
        // halfway; file systems without it simply fill as we write.
        if (size > 0 && ::fallocate(m_fd.get(), 0, 0, static_cast<off_t>(size)) != 0 &&
            errno == ENOSPC)
            throw FileError(Path(), ENOSPC);
    }

    void WriteAt(std::uint64_t pos, std::span<const std::byte> data) override {
        std::size_t put = 0;
        while (put < data.size()) {
            const ssize_t n = ::pwrite(m_fd.get(), data.data() + put, data.size() - put,
                                       static_cast<off_t>(pos + put));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(Path(), errno);
            }
            put += static_cast<std::size_t>(n);
        }
    }

    std::uint64_t CopyFrom(InputFile& src, std::uint64_t srcPos, std::uint64_t pos,
                           std::uint64_t len) override {
        const InputFile::KernelSource from = src.Kernel();
        const auto* file = dynamic_cast<const PosixInputFile*>(from.file);
        if (!file || !m_kernelCopies)
            return 0;
        // Never past the source's end: a window of an image ends before the
        // image does.
        const std::uint64_t size = src.Size();
        len = srcPos < size ? std::min(len, size - srcPos) : 0;
        auto in = static_cast<loff_t>(from.offset + srcPos);
        auto out = static_cast<loff_t>(pos);
        std::uint64_t done = 0;
        while (done < len) {
            const ssize_t n =
                ::copy_file_range(file->Descriptor(), &in, m_fd.get(), &out, len - done, 0);
            if (n > 0) {
                done += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
                throw FileError(Path(), errno);
            // Something the kernel will not do between these two files
            // (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, or nothing copied short of
            // the source's end, as some file systems answer): the caller
            // copies through memory, and after a refusal so does every later
            // call. A read error (EIO and its kin) is left to the caller's
            // own read, which knows what to do with a bad sector.
            const bool readError = FileError::IsMediumError(errno);
            if (n < 0 ? !readError : src.Size() > srcPos + done)
                m_kernelCopies = false;
            break;
        }
        return done;
    }

    bool TakesKernelCopies() const override { return m_kernelCopies; }

    std::size_t ReadBack(std::uint64_t pos, std::span<std::byte> buf) override {
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::pread(m_fd.get(), buf.data() + got, buf.size() - got,
                                      static_cast<off_t>(pos + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileError(Path(), errno);
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

    void Sync() override {
        if (::fdatasync(m_fd.get()) != 0 && errno != EINVAL && errno != EROFS)
            throw FileError(Path(), errno);
    }

private:
    // An unnamed file first: nothing of it is left behind by a kill or a
    // power cut. Where the file system has no such thing, an exclusive
    // hidden name, created new (never through a symlink).
    bool OpenUnnamed() override {
        m_fd.reset(::open(Folder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        if (m_fd.get() >= 0)
            return true;
        const int error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
            Fail(error);
        return false;
    }

    int CreateAt(const std::string& hidden) override {
        m_fd.reset(
            ::open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return m_fd.get() >= 0 ? 0 : errno;
    }

    int LinkUnnamedAt(const std::string& name) override {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != ENOENT)
            return errno;
        // No /proc: the descriptor itself, which needs CAP_DAC_READ_SEARCH.
        return ::linkat(m_fd.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }

    int MoveOntoFinal(const std::string& hidden, bool keepOpen) override {
        // close() reports late failures (a full disk on a network file system).
        if (!keepOpen)
            Close();
        return ::rename(hidden.c_str(), Path().c_str()) == 0 ? 0 : errno;
    }

    void Close() override {
        if (::close(m_fd.release()) != 0 && errno != EINTR)
            throw FileError(Path(), errno);
    }

    bool NameTaken(int error) const override { return error == EEXIST; }

    FileError ErrorOf(const std::string& path, int error) const override { return {path, error}; }

    UniqueFd m_fd;
    bool m_kernelCopies = true;
};

} // namespace

std::unique_ptr<InputFile> system_files::OpenInput(const std::string& path, bool image) {
    // O_NONBLOCK so that a FIFO at the name cannot hang the open; it is
    // refused right after.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        throw FileError(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw FileError(path, errno);
    if (S_ISDIR(st.st_mode))
        throw FileError(path, EISDIR);
    const bool block = image && S_ISBLK(st.st_mode);
    if (!S_ISREG(st.st_mode) && !block)
        throw FileError(path, EINVAL, "not a regular file");
    // An optical drive is read through pass-through where the system lets
    // it; where it refuses, the block device as before, and the copy is told why.
    std::string why;
    if (block)
        if (auto drive = drive_file::Open(path, why))
            return drive;
    auto file = std::make_unique<PosixInputFile>(path, fd.release(), block, image);
    if (!why.empty())
        file->SetNote(path + ": read through the block device, as " + why +
                      "; the drive's errors cannot be told apart and its own retries stay");
    return file;
}

std::unique_ptr<OutputFile> system_files::CreateOutput(const std::string& path, bool unnamed) {
    return std::make_unique<PosixOutputFile>(path, unnamed);
}

void FileLayer::Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw FileError(path, errno);
}

FileLayer::Entry FileLayer::At(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Entry::None;
        throw FileError(path, errno);
    }
    return S_ISREG(st.st_mode) ? Entry::Regular : Entry::Other;
}

FileLayer::Target FileLayer::Follow(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {Target::Kind::None, FileError::ErrorText(errno)};
    if (S_ISREG(st.st_mode))
        return {Target::Kind::Regular, {}};
    if (S_ISDIR(st.st_mode))
        return {Target::Kind::Folder, {}};
    return {S_ISBLK(st.st_mode) ? Target::Kind::Device : Target::Kind::Other, {}};
}

// The system's part of the rules in file_rules.cpp.

const char* const system_files::kSeparators = "/";

std::vector<system_files::FolderEntry>
system_files::List(const std::string& dir, const std::function<bool(std::string_view)>& wanted) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        throw FileError(dir, errno);
    const int dfd = ::dirfd(d);
    std::vector<FolderEntry> entries;
    // readdir shares nothing between streams, and this one is the call's own.
    while (const dirent* e = ::readdir(d)) { // NOLINT(concurrency-mt-unsafe)
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || !wanted(name))
            continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({e->d_name, S_ISREG(st.st_mode),
                           std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec});
    }
    ::closedir(d);
    return entries;
}

std::optional<std::uint64_t> system_files::FreeSpace(const std::string& dir) {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0)
        return std::nullopt;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
}

bool system_files::Delete(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

system_files::NameKind system_files::KindAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return NameKind::None;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return NameKind::Replaceable;
    return S_ISDIR(st.st_mode) ? NameKind::Folder : NameKind::Other;
}

bool system_files::Missing(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int system_files::AddPending(const std::string& path) {
    return Pending().Add(path);
}

bool system_files::MakingPending(int slot) {
    return Pending().Making(slot);
}

void system_files::MadePending(int slot) {
    Pending().Made(slot);
}

void system_files::RemovePending(int slot) {
    Pending().Remove(slot);
}

std::int64_t system_files::NowNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

namespace {

class FlockHeld final : public system_files::HeldLock {
public:
    explicit FlockHeld(int fd) : m_fd(fd) {}

private:
    UniqueFd m_fd; // closing it releases the lock
};

} // namespace

// flock on the folder itself: nothing is added to the folder, and the lock
// goes with the process however it ends. Each call opens its own
// description, so two holds in one process exclude each other too.
system_files::LockOutcome system_files::LockFolder(const std::string& dir,
                                                   std::unique_ptr<HeldLock>& held) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return LockOutcome::NoLocks;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return LockOutcome::Busy;
        if (errno != EINTR)
            return LockOutcome::NoLocks;
    }
    held = std::make_unique<FlockHeld>(fd.release());
    return LockOutcome::Held;
}

void FileLayer::RemovePendingTemporaries() noexcept {
    Pending().RemoveAll(::unlink, [] {
        const timespec millisecond{0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    });
}
