#include "platform/file_layer.h"

#include "platform/file_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::pread(m_fd.get(), buf.data() + got, buf.size() - got,
                                      static_cast<off_t>(pos + got));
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
        struct stat st {};
        if (::fstat(m_fd.get(), &st) != 0)
            throw FileError(m_path, errno);
        return static_cast<std::uint64_t>(st.st_size);
    }

    const std::string& Path() const override { return m_path; }

private:
    std::string m_path;
    Fd m_fd;
};

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    void Write(std::span<const std::byte> data) override {
        std::size_t put = 0;
        while (put < data.size()) {
            const ssize_t n = ::write(m_fd.get(), data.data() + put, data.size() - put);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(m_path, errno);
            }
            put += static_cast<std::size_t>(n);
        }
    }

    void Close() override {
        const int fd = m_fd.release();
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            throw FileError(m_path, errno);
    }

    const std::string& Path() const override { return m_path; }

private:
    std::string m_path;
    Fd m_fd;
};

} // namespace

std::unique_ptr<InputFile> FileLayer::OpenRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileError(path, EISDIR);
    }
    return std::make_unique<PosixInputFile>(path, fd);
}

std::unique_ptr<OutputFile> FileLayer::Create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError(path, errno);
    return std::make_unique<PosixOutputFile>(path, fd);
}

FileLayer& FileLayer::System() {
    static FileLayer layer;
    return layer;
}
