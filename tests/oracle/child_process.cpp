#include "child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

std::string Reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Both ends of a pipe, closed when it goes; neither end survives an exec
// unless it is duplicated onto the child's stdout or stderr.
class Pipe {
public:
    Pipe() {
        if (::pipe2(m_fd.data(), O_CLOEXEC) != 0)
            throw ChildError(Reason("pipe", errno));
    }
    ~Pipe() {
        CloseWriteEnd();
        ::close(m_fd[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int ReadEnd() const { return m_fd[0]; }
    int WriteEnd() const { return m_fd[1]; }
    void CloseWriteEnd() {
        if (m_fd[1] >= 0)
            ::close(std::exchange(m_fd[1], -1));
    }

private:
    std::array<int, 2> m_fd{-1, -1};
};

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
};

// Reads both pipes as data arrives, so that a child filling one of them while
// we wait on the other cannot stall.
void Collect(int out, int err, ChildResult& result) {
    std::array<pollfd, 2> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}};
    std::array<std::string*, 2> into{&result.out, &result.err};
    std::array<char, 65536> buffer{};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            throw ChildError(Reason("poll", errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw ChildError(Reason("read from child", errno));
            if (n == 0)
                fds[i].fd = -1; // poll skips negative descriptors
            else
                into[i]->append(buffer.data(), static_cast<std::size_t>(n));
        }
    }
}

int Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw ChildError(Reason("waitpid", errno));
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
}

} // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    Pipe out, err;
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out.WriteEnd(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), err.WriteEnd(), 2);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (spawned != 0)
        throw ChildError(Reason("cannot start " + program, spawned));
    out.CloseWriteEnd();
    err.CloseWriteEnd();

    ChildResult result;
    try {
        Collect(out.ReadEnd(), err.ReadEnd(), result);
    } catch (...) {
        ::kill(pid, SIGKILL); // never leave a child behind
        Wait(pid);
        throw;
    }
    result.status = Wait(pid);
    return result;
}
