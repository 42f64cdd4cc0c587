#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

extern char** environ;

Result<ChildProcess::Spawned, std::string> ChildProcess::spawnWithOutputPipe(const std::string& path) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return fail("Could not create a pipe: " + std::string(strerror(errno)));
    UniqueFd readEnd(output[0]), writeEnd(output[1]);

    // glibc's posix_spawn runs the child on a stack of its own, with every signal
    // blocked until the child's handlers are reset, and reports a failed exec as
    // its result: as quick as vfork, without borrowing this thread's stack.
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
        return fail("Could not start " + path + ": " + std::string(strerror(error)));
    }
    std::unique_ptr<posix_spawn_file_actions_t, void (*)(posix_spawn_file_actions_t*)> actionsOwner(
        &actions, [](posix_spawn_file_actions_t* a) { posix_spawn_file_actions_destroy(a); });
    posix_spawnattr_t attributes;
    if (const int error = posix_spawnattr_init(&attributes); error != 0) {
        return fail("Could not start " + path + ": " + std::string(strerror(error)));
    }
    std::unique_ptr<posix_spawnattr_t, void (*)(posix_spawnattr_t*)> attributesOwner(
        &attributes, [](posix_spawnattr_t* a) { posix_spawnattr_destroy(a); });

    // The write end becomes standard output (dup2 clears its close-on-exec); only
    // standard input, output and error cross the exec.
    int error = posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Default handlers for every signal, also those this process ignores (SIGPIPE
    // among them), and nothing blocked.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (error != 0) return fail("Could not start " + path + ": " + std::string(strerror(error)));

    std::string argument = path;
    char* argv[] = {argument.data(), nullptr};
    pid_t pid = 0;
    error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    if (error != 0) return fail("Could not start " + path + ": " + std::string(strerror(error)));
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
