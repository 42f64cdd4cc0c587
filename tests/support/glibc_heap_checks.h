// glibc's heap checks (MALLOC_CHECK_=3) for the child process of a death test,
// which the threadsafe style starts by running the test binary again with this
// process's environment. Since glibc 2.34 MALLOC_CHECK_ checks nothing unless
// libc_malloc_debug.so.0 is preloaded, so both are set; with them, glibc aborts
// the child at heap damage it would otherwise pass over (libx265 at 16 × 16 or
// 48 × 64 runs to its end without them and aborts with them).
//
// Not in the address sanitizer's build: its runtime must come first among the
// libraries, so it refuses to start with libc_malloc_debug preloaded, and with
// its runtime preloaded first its allocator stands in for glibc's and the checks
// never run; nor does it see the damage itself, as libx265 is not instrumented.
#pragma once

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define OSTRAVAL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRAVAL_TEST_ADDRESS_SANITIZER 1
#endif
#endif

class GlibcHeapChecks {
public:
    // Sets the checks for the children started while this lives, where they can
    // be; reason() says why not otherwise. The environment is put back after.
    GlibcHeapChecks() {
#ifdef OSTRAVAL_TEST_ADDRESS_SANITIZER
        reason_ = "glibc's heap checks cannot run under the address sanitizer (its allocator replaces glibc's)";
#else
        library_ = debugLibrary();
        if (library_.empty()) {
            reason_ = "libc_malloc_debug.so.0 is not beside this process's glibc " +
                      std::string(gnu_get_libc_version()) + ", so glibc's heap checks cannot be turned on";
            return;
        }
        previousCheck_ = variable("MALLOC_CHECK_");
        previousPreload_ = variable("LD_PRELOAD");
        std::string preload = previousPreload_.value_or("");
        if (preload.find(library_.string()) == std::string::npos) {
            preload += (preload.empty() ? "" : ":") + library_.string();
        }
        ::setenv("MALLOC_CHECK_", "3", 1);
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
#endif
    }
    ~GlibcHeapChecks() {
        if (library_.empty()) return;
        restore("MALLOC_CHECK_", previousCheck_);
        restore("LD_PRELOAD", previousPreload_);
    }
    GlibcHeapChecks(const GlibcHeapChecks&) = delete;
    GlibcHeapChecks& operator=(const GlibcHeapChecks&) = delete;

    bool on() const { return reason_.empty(); }
    // Why the children run without the checks; empty when they are on.
    const std::string& reason() const { return reason_; }

    // In the child: what keeps the checks set for it from running there (the
    // loader did not preload the library); nothing when they run or were not set.
    std::optional<std::string> missingHere() const {
        if (!on()) return std::nullopt;
        void* loaded = ::dlopen(library_.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!loaded) return library_.string() + " is not loaded in the child";
        ::dlclose(loaded);
        return std::nullopt;
    }

private:
    // libc_malloc_debug.so.0 from the folder that holds this process's libc
    // (the multiarch folder on Debian); empty when it is not there.
    static std::filesystem::path debugLibrary() {
        void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!libc) return {};
        // Looked up in libc itself: the executable may hold a stub of the same name.
        void* symbol = ::dlsym(libc, "gnu_get_libc_version");
        Dl_info info{};
        std::filesystem::path library;
        if (symbol && ::dladdr(symbol, &info) && info.dli_fname) {
            library = std::filesystem::path(info.dli_fname).parent_path() / "libc_malloc_debug.so.0";
        }
        ::dlclose(libc);
        std::error_code failed;
        return !library.empty() && std::filesystem::is_regular_file(library, failed) ? library
                                                                                     : std::filesystem::path();
    }
    static std::optional<std::string> variable(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }

    std::filesystem::path library_;
    std::string reason_;
    std::optional<std::string> previousCheck_;
    std::optional<std::string> previousPreload_;
};
