// A FUSE file system of a test's own: bindfs shows the folder "files" of the
// test's folder at its folder "mount". Such a file system makes no files without
// a name (O_TMPFILE), as FUSE, NFS and SMB mounts do not, while it keeps locks,
// user attributes and times as the folder under it does.
//
// bindfs runs in the foreground as a child of the test, and is told to end when
// the test's process does (however it ends); it mounts with auto_unmount, so
// that the mount goes with bindfs. The object unmounts (fusermount -u) and waits
// for bindfs when it goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class BindfsMount {
public:
    // Mounts `folder`/files at `folder`/mount, both made here; `folder` is a fresh
    // folder of the test's own. When it cannot be mounted, isMounted() is false
    // and why() says why.
    explicit BindfsMount(const std::filesystem::path& folder)
        : files_(folder / "files"), mount_(folder / "mount"), log_(folder / "bindfs.log") {
        std::error_code failed;
        std::filesystem::create_directories(files_, failed);
        std::filesystem::create_directories(mount_, failed);
        if (failed) {
            why_ = "could not make the folders to mount: " + failed.message();
            return;
        }
        const std::string bindfs = program("bindfs");
        fusermount_ = program("fusermount3");
        if (fusermount_.empty()) fusermount_ = program("fusermount");
        if (bindfs.empty()) {
            why_ = "bindfs is not installed (scripts/install-deps installs it)";
        } else if (fusermount_.empty()) {
            why_ = "neither fusermount3 nor fusermount is installed (scripts/install-deps installs fuse3)";
        } else if (::access("/dev/fuse", F_OK) != 0) {
            why_ = "there is no /dev/fuse here (a chroot or a container without FUSE)";
        } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "/dev/fuse is not open to this user: " + std::string(std::strerror(errno));
        } else {
            start(bindfs);
        }
    }
    ~BindfsMount() {
        if (child_ <= 0) return;
        if (isMounted() && run({fusermount_, "-u", mount_.string()}) != 0) {
            run({fusermount_, "-u", "-z", mount_.string()});  // busy: detached now, gone once let go
        }
        ::kill(child_, SIGTERM);  // ends of itself once unmounted; this is for a bindfs that did not
        ::waitpid(child_, nullptr, 0);
    }
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    bool isMounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The mounted folder, and the folder it shows.
    const std::filesystem::path& path() const { return mount_; }
    const std::filesystem::path& files() const { return files_; }

private:
    // The program's path on PATH, or empty.
    static std::string program(const std::string& name) {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
        size_t from = 0;
        while (from <= folders.size()) {
            const size_t to = std::min(folders.find(':', from), folders.size());
            const std::string candidate = folders.substr(from, to - from) + "/" + name;
            if (to > from && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            from = to + 1;
        }
        return {};
    }

    // Runs a program to its end; its exit status, or -1.
    static int run(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool isMountPoint() const {
        struct stat mount {
        }, parent{};
        return ::stat(mount_.c_str(), &mount) == 0 && ::stat(mount_.parent_path().c_str(), &parent) == 0 &&
               mount.st_dev != parent.st_dev;
    }

    std::string logText() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void start(const std::string& bindfs) {
        const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log < 0) {
            why_ = "could not write " + log_.string() + ": " + std::strerror(errno);
            return;
        }
        // Made before the fork: the child calls only async-signal-safe functions.
        std::vector<std::string> arguments = {bindfs,          "-f",           "--no-allow-other", "-o", "auto_unmount",
                                              files_.string(), mount_.string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        child_ = ::fork();
        if (child_ == 0) {
            // Ended when the test's process ends, even by SIGKILL.
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(log);
        if (child_ < 0) {
            why_ = "could not start bindfs: " + std::string(std::strerror(errno));
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!isMountPoint()) {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                why_ = "FUSE cannot be mounted here: bindfs ended (" +
                       (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                          : "signal " + std::to_string(WTERMSIG(status))) +
                       "): " + logText();
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                why_ = "FUSE cannot be mounted here: bindfs did not mount in a minute: " + logText();
                return;  // the destructor ends it
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mounted_ = true;
    }

    std::filesystem::path files_, mount_, log_;
    std::string fusermount_;
    pid_t child_ = -1;
    bool mounted_ = false;
    std::string why_;
};
