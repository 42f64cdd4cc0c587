#include "platform/process/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace {

// Runs in the vfork child, on the parent's memory, with every signal blocked:
// only async-signal-safe calls that change nothing the parent sees are made.
[[noreturn]] void runChild(const char* path, char* const* argv, pid_t parent, int outputFd, int errorFd) {
    // End with the parent; when it is already gone, do not start at all.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);

    // Default dispositions, whatever the parent had set: none of the parent's
    // handlers may run here, on its memory, once signals are let through. These
    // five are reset even when the parent ignores them.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) continue;
        const bool reset = current.sa_handler != SIG_IGN || sig == SIGPIPE || sig == SIGTERM || sig == SIGINT ||
                           sig == SIGHUP || sig == SIGCHLD;
        if (reset) sigaction(sig, &defaultAction, nullptr);
    }
    // Then an empty mask.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (outputFd == STDOUT_FILENO) {
        fcntl(STDOUT_FILENO, F_SETFD, 0);
    } else if (dup2(outputFd, STDOUT_FILENO) < 0) {
        const int error = errno;
        (void)!write(errorFd, &error, sizeof error);
        _exit(127);
    }
    // Only standard input, output and error cross the exec.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        rlimit limit{};
        const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                             ? static_cast<int>(limit.rlim_cur)
                             : 65536;
        for (int fd = 3; fd < last; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    execve(path, argv, environ);
    const int error = errno;
    (void)!write(errorFd, &error, sizeof error);
    _exit(127);
}

}  // namespace

Result<ChildProcess::Spawned, std::string> ChildProcess::spawnWithOutputPipe(const std::string& path) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return fail("Could not create a pipe: " + std::string(strerror(errno)));
    UniqueFd readEnd(output[0]), writeEnd(output[1]);
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) return fail("Could not create a pipe: " + std::string(strerror(errno)));
    UniqueFd statusRead(status[0]), statusWrite(status[1]);

    std::string argument = path;
    char* argv[] = {argument.data(), nullptr};
    const pid_t parent = getpid();
    // vfork, not fork: the child borrows this process's memory until its exec,
    // so a start costs the same in a process holding gigabytes (a recording's
    // encoder) as in a small one, where fork copies every page table first and
    // then makes the process's threads fault on each page they write. The
    // calling thread waits meanwhile; signals stay blocked until the child has
    // reset their handlers, so none of this process's handlers runs in it.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = vfork();
    if (pid == 0) runChild(path.c_str(), argv, parent, writeEnd.get(), statusWrite.get());
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return fail("Could not start " + path + ": " + std::string(strerror(forkError)));

    writeEnd.reset();
    statusWrite.reset();
    // The status pipe closes at a successful exec (the child has already run
    // that far when vfork returns); otherwise it carries errno.
    int childError = 0;
    ssize_t got;
    do {
        got = read(statusRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return fail("Could not start " + path + ": " + std::string(strerror(childError)));
    }
    return Spawned{ChildProcess(pid), std::move(readEnd)};
}

ChildProcess::~ChildProcess() { terminate(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        terminate();
        pid_ = std::exchange(other.pid_, 0);
    }
    return *this;
}

bool ChildProcess::isRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t result = waitpid(pid_, &status, WNOHANG);
    if (result == 0) return true;
    if (result < 0 && errno == EINTR) return true;
    // Reaped now, or not ours to wait for any more (ECHILD): either way it is gone.
    pid_ = 0;
    return false;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (!isRunning()) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!isRunning()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!isRunning()) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
}
