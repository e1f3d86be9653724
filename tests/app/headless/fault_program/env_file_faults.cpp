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
//   vanish:SUFFIX      the first write of such a file (a copy's "_temp")
//                      moves the host folder MERGEBOX_TEST_VANISH away (to
//                      "<folder>.gone"), announced; from then on every read
//                      of a file opened in it fails as on a medium pulled
//                      out (EIO)
//
// MERGEBOX_TEST_NO_MEDIA_WATCH=1 keeps the storage cards' watcher from
// starting: no removal is reported before the run ends (a removal poll
// that comes too late).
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
#include "platform/slots.h"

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
    // The medium's folder goes at the first write of a marked file.
    struct VANISHING {};
    ENV_FILE_FAULTS(VANISHING, const std::string& suffix, const std::string& folder)
        : slow_(false), slowOperation_(platform::FILE_OP_WRITE), suffix_(suffix), vanishing_(folder) {}

    platform::FILE_FAULT_KIND Kind(platform::FILE_OPERATION) override {
        return vanishing_.empty() ? platform::FILE_FAULT_NO_SPACE : platform::FILE_FAULT_IO_ERROR;
    }

    void Opened(int fd, const std::string& hostPath) override {
        const bool marked =
            hostPath.size() >= suffix_.size() && hostPath.compare(hostPath.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
        std::lock_guard<std::mutex> guard(lock_);
        marked_[fd] = marked ? hostPath : std::string();
        if (!vanishing_.empty()) opened_[fd] = hostPath;
    }

    bool FailFile(platform::FILE_OPERATION operation, int fd) override {
        if (!vanishing_.empty()) return Vanish(operation, fd);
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
    // The first marked write moves the medium's folder away; the reads of
    // files opened in it fail from then on.
    bool Vanish(platform::FILE_OPERATION operation, int fd) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto marked = marked_.find(fd);
        if (operation == platform::FILE_OP_WRITE && !vanished_ && marked != marked_.end() && !marked->second.empty()) {
            vanished_ = std::rename(vanishing_.c_str(), (vanishing_ + ".gone").c_str()) == 0;
            std::fputs(vanished_ ? "file fault: the medium is gone\n" : "file fault: the medium cannot be moved away\n",
                       stderr);
            std::fflush(stderr);
        }
        const auto opened = opened_.find(fd);
        return operation == platform::FILE_OP_READ && vanished_ && opened != opened_.end() &&
               opened->second.compare(0, vanishing_.size() + 1, vanishing_ + "/") == 0;
    }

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
    // The medium's host folder that vanishes (empty: none).
    std::string vanishing_;
    bool vanished_ = false;
    std::mutex lock_;
    std::map<int, std::string> marked_;
    std::map<int, std::string> opened_;
    unsigned long passed_ = 0;
};

bool IsMediaWatcher(const std::string& name) { return name == "media_watcher"; }

struct INSTALLER {
    INSTALLER() {
        const char* unwatched = std::getenv("MERGEBOX_TEST_NO_MEDIA_WATCH");
        if (unwatched != nullptr && std::strcmp(unwatched, "1") == 0) platform::SetThreadCreateFaultHook(&IsMediaWatcher);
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
        const char* folder = std::getenv("MERGEBOX_TEST_VANISH");
        if (kind == "vanish" && folder != nullptr) {
            static ENV_FILE_FAULTS hook(ENV_FILE_FAULTS::VANISHING(), colon + 1, folder);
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
