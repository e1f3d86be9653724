#include "platform/process.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "platform/waitable.h"

extern char** environ;

namespace platform {

namespace {

// How long a killed process may take to disappear before TerminateProcess
// gives up waiting.
constexpr uint32_t KILL_WAIT_MS = 5000;

class PROCESS_OBJECT : public WAITABLE {
public:
    explicit PROCESS_OBJECT(pid_t pid) : pid_(pid) {}

    bool IsReady(uint32_t) const override { return finished_; }

    pid_t Pid() const { return pid_; }

    // Signals the process unless it has been reaped: until then its id
    // cannot have been given to another process.
    void Signal(int signal) {
        std::lock_guard<std::mutex> lock(reapMutex_);
        if (!reaped_) kill(pid_, signal);
    }

    uint32_t ExitCode() {
        KERNEL_LOCK lock;
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    // On the reaper thread: waits for the end, reaps, reports.
    void Reap() {
        siginfo_t info;
        int result;
        do {
            result = waitid(P_PID, pid_, &info, WEXITED | WNOWAIT);
        } while (result != 0 && errno == EINTR);
        uint32_t code = 0xFFFFFFFFu;
        if (result == 0) {
            std::lock_guard<std::mutex> lock(reapMutex_);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            if (WIFEXITED(status)) {
                code = static_cast<uint32_t>(WEXITSTATUS(status));
            } else if (WIFSIGNALED(status)) {
                code = 128u + static_cast<uint32_t>(WTERMSIG(status));
            }
        } else {
            // Reaped elsewhere (SIGCHLD ignored by someone): the status is lost.
            std::lock_guard<std::mutex> lock(reapMutex_);
            reaped_ = true;
            OutputDebugStringUtf8(("LaunchProcess: lost the exit status of process " + std::to_string(pid_) + ": " +
                                   std::strerror(errno)).c_str());
        }
        KERNEL_LOCK lock;
        exitCode_ = code;
        finished_ = true;
        WakeWaiters();
    }

private:
    const pid_t pid_;
    std::mutex reapMutex_;
    bool reaped_ = false;    // guarded by reapMutex_
    bool finished_ = false;  // guarded by the kernel lock
    uint32_t exitCode_ = 0;  // guarded by the kernel lock
};

void* ReaperStart(void* parameter) {
    PROCESS_OBJECT* process = static_cast<PROCESS_OBJECT*>(parameter);
    process->Reap();
    process->Release();
    return nullptr;
}

bool StartReaper(PROCESS_OBJECT* process) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    process->AddRef();
    const int error = pthread_create(&thread, &attr, ReaperStart, process);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        process->Release();
        errno = error;
        return false;
    }
    pthread_setname_np(thread, "reaper");
    return true;
}

PROCESS_OBJECT* ReferenceProcess(HANDLE handle) {
    WAITABLE* object = ReferenceHandle(handle);
    if (!object) return nullptr;
    PROCESS_OBJECT* process = dynamic_cast<PROCESS_OBJECT*>(object);
    if (!process) object->Release();
    return process;
}

// Spawns the program; returns the errno value (0 on success).
int Spawn(const std::string& path, const std::vector<std::string>& argv, const std::string& workingFolder,
          pid_t* pid) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0) return error;
    error = posix_spawnattr_init(&attr);
    if (error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    if (!workingFolder.empty()) error = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The child starts with no blocked signals and default handlers.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (error == 0) error = posix_spawnattr_setsigmask(&attr, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &all);
    if (error == 0) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = posix_spawn(pid, path.c_str(), &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

LAUNCH_STATUS LaunchStatusFromErrno(int error) {
    switch (error) {
    case 0:
        return LAUNCH_STARTED;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
        return LAUNCH_NOT_FOUND;
    case ENOMEM:
    case EAGAIN:
        return LAUNCH_NO_MEMORY;
    case ENOEXEC:
    case ELIBBAD:
        return LAUNCH_BAD_FORMAT;
    case ENAMETOOLONG:
    case ELOOP:
        return LAUNCH_BAD_NAME;
    default:
        return LAUNCH_FAILED;
    }
}

LAUNCH_RESULT LaunchProcess(const std::string& program, const std::vector<std::string>& argv,
                            const std::string& workingFolder) {
    LAUNCH_RESULT result;
    int error = 0;
    std::string path = program;
    if (program.empty()) {
        error = ENOENT;
    } else if (program[0] != '/') {
        // Resolved before the child changes its folder.
        char folder[PATH_MAX];
        if (getcwd(folder, sizeof folder)) {
            path = std::string(folder) + "/" + program;
        } else {
            error = errno;
        }
    }
    pid_t pid = 0;
    if (error == 0) error = Spawn(path, argv.empty() ? std::vector<std::string>{program} : argv, workingFolder, &pid);
    if (error == 0) {
        PROCESS_OBJECT* process = new PROCESS_OBJECT(pid);
        if (!StartReaper(process)) {
            // Without a reaper nobody could report its end: stop it now.
            error = errno;
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            process->Release();
        } else {
            process->AddRef();
            result.process = NewHandle(process);
            if (!result.process) {
                error = EMFILE;
                process->Signal(SIGKILL);
            }
            process->Release();
        }
    }
    result.error = error;
    result.status = LaunchStatusFromErrno(error);
    if (error == 0) result.processId = static_cast<uint32_t>(pid);
    return result;
}

bool GetExitCodeProcess(HANDLE handle, uint32_t* exitCode) {
    PROCESS_OBJECT* process = ReferenceProcess(handle);
    if (!process) return false;
    if (exitCode) *exitCode = process->ExitCode();
    process->Release();
    return exitCode != nullptr;
}

uint32_t GetProcessId(HANDLE handle) {
    PROCESS_OBJECT* process = ReferenceProcess(handle);
    if (!process) return 0;
    const uint32_t id = static_cast<uint32_t>(process->Pid());
    process->Release();
    return id;
}

bool TerminateProcess(HANDLE handle, uint32_t graceMs) {
    PROCESS_OBJECT* process = ReferenceProcess(handle);
    if (!process) return false;
    WAITABLE* object = process;
    bool ended = WaitOnObjects(&object, 1, false, 0, nullptr) == WAIT_OBJECT_0;
    if (!ended) {
        process->Signal(SIGTERM);
        ended = WaitOnObjects(&object, 1, false, graceMs, nullptr) == WAIT_OBJECT_0;
    }
    if (!ended) {
        process->Signal(SIGKILL);
        ended = WaitOnObjects(&object, 1, false, KILL_WAIT_MS, nullptr) == WAIT_OBJECT_0;
    }
    process->Release();
    return ended;
}

void ExitProcessNow(uint32_t code) { _exit(static_cast<int>(code)); }

}  // namespace platform
