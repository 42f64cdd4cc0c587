// Shared helpers of the input tests: running xdotool, the built helper's path, and
// small fake helpers written as shell scripts.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline bool hasTestDisplay() { return std::getenv("DISPLAY") != nullptr; }

inline std::string builtHelperPath() { return std::string(OSTRAVAL_BIN_DIR) + "/ZumiKeys"; }

// Runs a program to its end; its exit status, or -1.
inline int runProgram(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename... Args>
int xdotool(Args... args) {
    return runProgram({"/usr/bin/xdotool", std::string(args)...});
}

// A process that has exited and been reaped, or never existed.
inline bool processIsGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return !stat;
}

// A scratch folder for fake helpers, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/ostraval-input-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // An executable shell script with `body`.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string file = (path_ / name).string();
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0700);
        return file;
    }
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};
