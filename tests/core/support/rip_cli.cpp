#include "support/rip_cli.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

RipResult RunRip(const std::vector<std::string>& args, const TempDir& dir,
                 const std::function<void(pid_t)>& during) {
    std::string outPath = dir / "stdout.txt";
    const std::string errPath = dir / "stderr.txt";
    std::vector<std::string> all = {VELMORA_RIP};
    all.insert(all.end(), args.begin(), args.end());
    if (all.back().starts_with(">")) {
        outPath = all.back().substr(1);
        all.pop_back();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VELMORA_RIP, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, {}, std::string("cannot start ") + VELMORA_RIP};
    if (during)
        during(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status)     ? WEXITSTATUS(status)
            : WIFSIGNALED(status) ? -WTERMSIG(status)
                                  : -1,
            outPath.starts_with("/dev/") ? std::string() : ReadWholeFile(outPath),
            ReadWholeFile(errPath)};
}
