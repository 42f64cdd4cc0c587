// ChildProcess: a program started (posix_spawn) as a child with its standard output
// on a pipe whose read end the parent keeps. The child inherits standard input and
// standard error and no other descriptor, and starts with every signal at its
// default action and none blocked. The owner reaps it: liveness is asked with
// waitpid, termination waits for the exit, and a reaped child is never signalled
// again.
#pragma once

#include "platform/process/unique_fd.h"
#include "support/result.h"

#include <sys/types.h>

#include <chrono>
#include <string>

class ChildProcess {
public:
    struct Spawned;

    ChildProcess() = default;
    ~ChildProcess();  // terminates a child that still runs

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `path` with the argument list holding only `path` and this process's
    // environment. Fails with the system's message when the pipe cannot be made or
    // the program cannot be executed.
    static Result<Spawned, std::string> spawnWithOutputPipe(const std::string& path);

    // The child's process id, 0 once it has been reaped (or when there is none).
    pid_t pid() const { return pid_; }

    // Whether the child still runs; reaps it when it has exited.
    bool isRunning();

    // Sends SIGTERM and waits for the exit; after `grace` the child is killed.
    // Does nothing when there is no child or it was already reaped.
    void terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_ = 0;
};

struct ChildProcess::Spawned {
    ChildProcess process;
    UniqueFd output;  // read end of the child's standard output (close-on-exec)
};
