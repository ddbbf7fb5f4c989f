/*
 * Reads an optical drive's block device as one image. Open opens the path, checks through the
 * opened descriptor that it is a block device, and hands the descriptor to a DeviceFile, which
 * closes it when destroyed. Reads use pread at absolute byte positions, so calls share no file
 * position.
 */
#include "platform/block_device.h"

#include "platform/file_error.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace block_device {
namespace {

class DeviceFile final : public InputFile {
public:
    DeviceFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~DeviceFile() override { ::close(m_fd); }
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Loops because pread may return fewer bytes than asked. EINTR retries, and zero means the
    // device's end, so the count falls short of buf.size() only there.
    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n =
                ::pread(m_fd, buf.data() + got, buf.size() - got, static_cast<off_t>(pos + got));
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

    std::uint64_t Size() override {
        std::uint64_t bytes = 0;
        if (::ioctl(m_fd, BLKGETSIZE64, &bytes) != 0)
            throw FileError(m_path, errno);
        return bytes;
    }

    const std::string& Path() const override { return m_path; }

private:
    std::string m_path;
    int m_fd;
};

} // namespace

bool IsBlockDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// The type is checked on the opened descriptor, not the name, so the device tested is the one
// read. On failure the descriptor is closed here because no DeviceFile owns it yet.
std::unique_ptr<InputFile> Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path, errno);
    struct stat st {};
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISBLK(st.st_mode) ? 0 : ENOTBLK;
    if (error != 0) {
        ::close(fd);
        throw FileError(path, error);
    }
    return std::make_unique<DeviceFile>(path, fd);
}

} // namespace block_device
