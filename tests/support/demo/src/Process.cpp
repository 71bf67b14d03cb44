/*
 * Runs child programs with posix_spawn: the child gets the parent's environment merged with the
 * requested changes, standard input from /dev/null, the chosen descriptors duplicated onto 1 and
 * 2, an empty signal mask and default SIGPIPE, SIGINT and SIGTERM. runProcess drains both output
 * pipes with poll until each reaches end of file or the deadline passes, then reaps the child.
 * spawnWithOutputPipe hands the read end to its caller, who reads and reaps.
 */
#include "demo_fixture/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// Copies each NAME=VALUE entry of environ into a sorted map, then applies the changes: an empty
// value erases the name, any other value replaces it. For example, {"LANG": ""} removes LANG.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            merged.erase(name);
        } else {
            merged[name] = value;
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
    return result;
}

// The pointers point into texts, so texts must outlive the result and must not change size; the
// trailing nullptr ends the array as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Spawns program; fds maps the child's descriptor (1, 2) to the one it gets.
int spawn(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& environment, const std::map<int, int>& fds) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = mergedEnvironment(environment);
    auto argvPointers = pointers(argv);
    auto envpPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child never reads the test's standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe ends are O_CLOEXEC, so the originals close at exec; the dup2 copies on 1 and 2 do
    // not carry that flag and stay open.
    for (const auto& [target, source] : fds) posix_spawn_file_actions_adddup2(&actions, source, target);
    // Signals the test blocks or ignores must not follow the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), envpPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its return value, not errno; any failure becomes -1.
    return rc == 0 ? pid : -1;
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int spawnWithOutputPipe(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& environment, int& readFd) {
    int pipeFds[2];
    // O_CLOEXEC keeps these ends out of children that other threads spawn, so end of file arrives
    // once this child exits.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const int pid = spawn(program, args, environment, {{1, pipeFds[1]}});
    // The parent's write end must close here, or the read end would never see end of file.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return -1;
    }
    readFd = pipeFds[0];
    return pid;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment, std::chrono::milliseconds limit) {
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    const int pid = spawn(program, args, environment, {{1, outPipe[1]}, {2, errPipe[1]}});
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the pipes not yet at end of file.
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // A failed poll, such as one interrupted by a signal, is retried; the deadline check still
        // ends the loop.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A pipe closed earlier has fd -1, and poll skips it.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // After a timeout, pipes still open are closed here.
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    // Retried on EINTR. After a SIGKILL this reaps the killed child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout reports -1 whatever status the killed child left.
    result.exitCode = result.timedOut ? -1 : exitCodeOf(status);
    return result;
}
