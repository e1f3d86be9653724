// Built into the program variant that the end-to-end tests run on broken
// media: the environment variable MERGEBOX_TEST_FILE_FAULT installs a file
// fault hook before main runs.
//
//   slow-read:SUFFIX   a read of a file whose host path ends with SUFFIX
//                      first waits a minute (a medium that hangs); the
//                      wait is announced on the error stream
//   slow-write:SUFFIX  the same for a write (a run held in its copy pass)
//   no-space:SUFFIX    a write to such a file fails as on a full volume
//   no-rename:SUFFIX   a rename onto such a path fails (a file that cannot
//                      be replaced)
//   slow-rename:SUFFIX a rename onto such a path first waits, announced
//   slow-sync:         a sync of a folder or a volume first waits, announced
//
// MERGEBOX_TEST_FILE_FAULT_SKIP=N lets the first N operations that would
// wait pass at once (a run held later in its copy pass).
//
// MERGEBOX_TEST_FILE_FAULT_MS, when set, is the wait in milliseconds
// instead of a minute.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/file_fault_hook.h"

namespace {

constexpr uint32_t SLOW_MS = 60000;

class ENV_FILE_FAULTS : public platform::FILE_FAULT_HOOK {
public:
    // `slowOperation` is the operation that waits, or FILE_OP_WRITE with
    // `slow` false for a write that fails as on a full volume.
    ENV_FILE_FAULTS(bool slow, platform::FILE_OPERATION slowOperation, const std::string& suffix)
        : slow_(slow), slowOperation_(slowOperation), suffix_(suffix) {}
    // Only renames onto a path with the suffix fail, or wait when slow.
    ENV_FILE_FAULTS(const std::string& suffix, bool slow)
        : slow_(slow), slowOperation_(platform::FILE_OP_RENAME), suffix_(suffix), renames_(true) {}

    bool Fail(platform::FILE_OPERATION operation) override {
        if (slow_ && slowOperation_ == platform::FILE_OP_FLUSH && operation == platform::FILE_OP_FLUSH) {
            Hold("sync", "a folder");
        }
        return false;
    }
    bool FailRename(const std::string&, const std::string& to) override {
        const bool marked =
            renames_ && to.size() >= suffix_.size() && to.compare(to.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
        if (marked && slow_) {
            Hold("rename", to);
            return false;
        }
        return marked;
    }
    platform::FILE_FAULT_KIND Kind(platform::FILE_OPERATION) override { return platform::FILE_FAULT_NO_SPACE; }

    void Opened(int fd, const std::string& hostPath) override {
        const bool marked =
            hostPath.size() >= suffix_.size() && hostPath.compare(hostPath.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
        std::lock_guard<std::mutex> guard(lock_);
        marked_[fd] = marked ? hostPath : std::string();
    }

    bool FailFile(platform::FILE_OPERATION operation, int fd) override {
        if (renames_ || slowOperation_ == platform::FILE_OP_FLUSH) return false;
        std::string path;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto found = marked_.find(fd);
            if (found == marked_.end() || found->second.empty()) return false;
            path = found->second;
        }
        if (slow_ && operation == slowOperation_) {
            Hold(operation == platform::FILE_OP_READ ? "read" : "write", path);
            return false;
        }
        return !slow_ && operation == platform::FILE_OP_WRITE;
    }

private:
    // Waits, announced, unless it is one of the first operations let pass.
    void Hold(const char* what, const std::string& path) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            const char* skip = std::getenv("MERGEBOX_TEST_FILE_FAULT_SKIP");
            if (skip != nullptr && passed_ < std::strtoul(skip, nullptr, 10)) {
                ++passed_;
                return;
            }
        }
        std::fprintf(stderr, "file fault: a %s of %s waits\n", what, path.c_str());
        std::fflush(stderr);
        const char* wait = std::getenv("MERGEBOX_TEST_FILE_FAULT_MS");
        platform::Sleep(wait ? static_cast<uint32_t>(std::strtoul(wait, nullptr, 10)) : SLOW_MS);
    }

    bool slow_;
    platform::FILE_OPERATION slowOperation_;
    std::string suffix_;
    bool renames_ = false;
    std::mutex lock_;
    std::map<int, std::string> marked_;
    unsigned long passed_ = 0;
};

struct INSTALLER {
    INSTALLER() {
        const char* setting = std::getenv("MERGEBOX_TEST_FILE_FAULT");
        if (setting == nullptr) return;
        const char* colon = std::strchr(setting, ':');
        if (colon == nullptr) return;
        const std::string kind(setting, colon);
        if (kind == "no-rename" || kind == "slow-rename") {
            static ENV_FILE_FAULTS hook(std::string(colon + 1), kind == "slow-rename");
            platform::SetFileFaultHook(&hook);
            return;
        }
        if (kind == "slow-sync") {
            static ENV_FILE_FAULTS hook(true, platform::FILE_OP_FLUSH, "");
            platform::SetFileFaultHook(&hook);
            return;
        }
        if (kind != "slow-read" && kind != "slow-write" && kind != "no-space") return;
        static ENV_FILE_FAULTS hook(kind != "no-space", kind == "slow-read" ? platform::FILE_OP_READ : platform::FILE_OP_WRITE,
                                    colon + 1);
        platform::SetFileFaultHook(&hook);
    }
} g_installer;

}  // namespace
