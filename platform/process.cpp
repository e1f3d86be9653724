/*
 * Starts, opens, watches and ends processes behind reference-counted waitable handles. A launched
 * process is a child whose detached reaper thread collects its exit status; an opened one is
 * followed through a pidfd by a joinable watcher thread. Either thread sets finished_ under the
 * kernel lock and wakes the waiters, which is what waits and exit-code reads rely on. The public
 * functions turn a handle into a referenced object, act on it and release it. RunToEnd stands
 * apart: it spawns and waits on the calling thread, with no handle.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// What every process handle answers.
class PROCESS_BASE : public WAITABLE {
public:
    virtual pid_t Pid() const = 0;
    virtual uint32_t ExitCode() = 0;
    // Sends SIGKILL unless the process has ended; false when it had.
    virtual bool Kill(uint32_t exitCode) = 0;
    // Whether the process still runs, so that its id is still its own.
    virtual bool Runs() = 0;
};

// A process this one started: its reaper thread reports its end.
class PROCESS_OBJECT : public PROCESS_BASE {
public:
    explicit PROCESS_OBJECT(pid_t pid) : pid_(pid) {}

    // Takes no lock itself, so the caller must hold the kernel lock that guards finished_.
    bool IsReady(uint32_t) const override { return finished_; }

    pid_t Pid() const override { return pid_; }

    bool Kill(uint32_t) override {
        std::lock_guard<std::mutex> lock(reapMutex_);
        if (reaped_) return false;
        kill(pid_, SIGKILL);
        return true;
    }

    bool Runs() override {
        std::lock_guard<std::mutex> lock(reapMutex_);
        // Zeroed because waitid with WNOHANG also returns 0 when nothing has ended; si_pid still 0
        // then means the process runs. WNOWAIT leaves an ended child for the reaper to collect.
        siginfo_t info{};
        return !reaped_ && waitid(P_PID, pid_, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == 0;
    }

    // Signals the process unless it has been reaped: until then its id
    // cannot have been given to another process.
    void Signal(int signal) {
        std::lock_guard<std::mutex> lock(reapMutex_);
        if (!reaped_) kill(pid_, signal);
    }

    uint32_t ExitCode() override {
        KERNEL_LOCK lock;
        // STILL_ACTIVE (259) cannot be mistaken for a real status here: exit statuses stop at 255.
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    // On the reaper thread: waits for the end, reaps, reports.
    void Reap() {
        siginfo_t info;
        int result;
        do {
            // WNOWAIT waits for the end but leaves the child a zombie, which keeps its id
            // reserved. The wait runs without reapMutex_, so Signal and Kill can get in meanwhile.
            result = waitid(P_PID, pid_, &info, WEXITED | WNOWAIT);
        } while (result != 0 && errno == EINTR);
        uint32_t code = 0xFFFFFFFFu;
        if (result == 0) {
            std::lock_guard<std::mutex> lock(reapMutex_);
            int status = 0;
            // The id becomes free for reuse here. Holding reapMutex_ across this call and the
            // setting of reaped_ keeps Signal and Kill from hitting a stranger with the same id.
            // The call does not block for long, as the child has already ended.
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            if (WIFEXITED(status)) {
                code = static_cast<uint32_t>(WEXITSTATUS(status));
            } else if (WIFSIGNALED(status)) {
                // SIGKILL (9) gives 137, SIGTERM (15) gives 143.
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
        // The code is stored before finished_ and under the same lock, so a woken waiter finds the
        // final value. It is 0xFFFFFFFF when the status was lost.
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
    // Drops the reference StartReaper took. Until then the object outlives even a closed handle,
    // so the child is still reaped.
    process->Release();
    return nullptr;
}

bool StartReaper(PROCESS_OBJECT* process) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    // Taken before the thread exists, since a short-lived process could let the reaper run to its
    // Release before pthread_create returns.
    process->AddRef();
    const int error = pthread_create(&thread, &attr, ReaperStart, process);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        process->Release();
        // pthread_create returns its error instead of setting errno, which LaunchProcess reads.
        // Set last, so that the cleanup cannot overwrite it.
        errno = error;
        return false;
    }
    pthread_setname_np(thread, "reaper");
    return true;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSendSignal(int pidfd, int signal) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

// A process opened by its id: a pidfd, watched by a thread of its own that
// reports the end. The exit status of a process that is not a child cannot
// be read: it is 0, or the code given to Kill.
class OPENED_PROCESS : public PROCESS_BASE {
public:
    // Builds the pidfd, the stop pipe and the watcher in turn. On a later failure Release runs the
    // destructor, which closes whatever was opened and skips the join because watching_ is still
    // false.
    static OPENED_PROCESS* Open(pid_t pid) {
        const int pidfd = PidfdOpen(pid);
        if (pidfd < 0) return nullptr;
        OPENED_PROCESS* process = new OPENED_PROCESS(pid, pidfd);
        if (pipe2(process->stop_, O_CLOEXEC) != 0 ||
            pthread_create(&process->watcher_, nullptr, &OPENED_PROCESS::Watch, process) != 0) {
            process->Release();
            return nullptr;
        }
        process->watching_ = true;
        return process;
    }

    bool IsReady(uint32_t) const override { return finished_; }
    pid_t Pid() const override { return pid_; }

    uint32_t ExitCode() override {
        KERNEL_LOCK lock;
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    bool Kill(uint32_t exitCode) override {
        if (!Runs()) return false;
        {
            KERNEL_LOCK lock;
            // Stored before the signal, so that the watcher cannot report the end while the old
            // code is still in place.
            exitCode_ = exitCode;
        }
        return PidfdSendSignal(pidfd_, SIGKILL) == 0;
    }

    bool Runs() override {
        pollfd ended{pidfd_, POLLIN, 0};
        // A pidfd turns readable when its process ends, so a poll that times out at once (0) means
        // it still runs. An error counts as not running.
        return poll(&ended, 1, 0) == 0;
    }

protected:
    // The watcher holds no reference, only a plain pointer to this object. It must therefore be
    // woken through the stop pipe and joined before the descriptors are closed and the memory
    // goes.
    ~OPENED_PROCESS() override {
        if (watching_) {
            const char wake = 1;
            while (write(stop_[1], &wake, 1) < 0 && errno == EINTR) {
            }
            pthread_join(watcher_, nullptr);
        }
        for (int fd : stop_) {
            if (fd >= 0) close(fd);
        }
        close(pidfd_);
    }

private:
    OPENED_PROCESS(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    static void* Watch(void* argument) {
        OPENED_PROCESS* process = static_cast<OPENED_PROCESS*>(argument);
        pthread_setname_np(pthread_self(), "process watch");
        pollfd fds[2] = {{process->pidfd_, POLLIN, 0}, {process->stop_[0], POLLIN, 0}};
        for (;;) {
            const int n = poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            // The stop pipe is looked at first: when both are ready the object is being destroyed,
            // and there is no end left to report.
            if (n < 0 || fds[1].revents) return nullptr;
            if (fds[0].revents) break;
        }
        KERNEL_LOCK lock;
        process->finished_ = true;
        process->WakeWaiters();
        return nullptr;
    }

    const pid_t pid_;
    const int pidfd_;
    int stop_[2] = {-1, -1};
    pthread_t watcher_{};
    bool watching_ = false;
    bool finished_ = false;  // guarded by the kernel lock
    uint32_t exitCode_ = 0;  // guarded by the kernel lock
};

// On success the caller owns a reference and must Release it. A handle of another kind gives null,
// its reference already dropped.
PROCESS_BASE* ReferenceProcess(HANDLE handle) {
    WAITABLE* object = ReferenceHandle(handle);
    if (!object) return nullptr;
    PROCESS_BASE* process = dynamic_cast<PROCESS_BASE*>(object);
    if (!process) object->Release();
    return process;
}

// Narrower than ReferenceProcess: an opened process gives null, because only a launched one has
// Signal.
PROCESS_OBJECT* ReferenceChild(HANDLE handle) {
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
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn
    // returns.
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
    // From here the first error sticks and skips the remaining steps, while both destroy calls
    // still run.
    if (error == 0) error = posix_spawnattr_setsigmask(&attr, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags posix_spawn ignores the mask and the default set given above.
    if (error == 0) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = posix_spawn(pid, path.c_str(), &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

// Codes not listed end as LAUNCH_FAILED, among them the EMFILE that LaunchProcess sets when it
// gets no handle.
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
            // With the current folder /opt, "tools/run" becomes "/opt/tools/run", whatever
            // workingFolder is.
            path = std::string(folder) + "/" + program;
        } else {
            error = errno;
        }
    }
    pid_t pid = 0;
    // An empty argv passes the name as the caller wrote it, not the resolved path.
    if (error == 0) error = Spawn(path, argv.empty() ? std::vector<std::string>{program} : argv, workingFolder, &pid);
    if (error == 0) {
        PROCESS_OBJECT* process = new PROCESS_OBJECT(pid);
        if (!StartReaper(process)) {
            // Without a reaper nobody could report its end: stop it now.
            error = errno;
            // The child has not been waited for, so the id is still its own; the waitpid below
            // keeps it from staying a zombie.
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            process->Release();
        } else {
            // Keeps the object usable after NewHandle, for the Signal on failure, until the
            // Release below.
            process->AddRef();
            result.process = NewHandle(process);
            if (!result.process) {
                error = EMFILE;
                // Nobody could wait for or end a process without a handle, so it is killed; the
                // running reaper collects it.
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

// A null exitCode gives false even for a valid process handle.
bool GetExitCodeProcess(HANDLE handle, uint32_t* exitCode) {
    PROCESS_BASE* process = ReferenceProcess(handle);
    if (!process) return false;
    if (exitCode) *exitCode = process->ExitCode();
    process->Release();
    return exitCode != nullptr;
}

uint32_t GetProcessId(HANDLE handle) {
    PROCESS_BASE* process = ReferenceProcess(handle);
    if (!process) return 0;
    const uint32_t id = static_cast<uint32_t>(process->Pid());
    process->Release();
    return id;
}

// Escalates in three waits: a zero-time check that spares an ended process any signal, SIGTERM
// with graceMs, then SIGKILL with KILL_WAIT_MS. With graceMs 2000 the call may take about 7
// seconds. An end between a wait and the next signal does no harm, since Signal checks reaped_.
bool TerminateProcess(HANDLE handle, uint32_t graceMs) {
    PROCESS_OBJECT* process = ReferenceChild(handle);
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

HANDLE OpenProcess(uint32_t processId) {
    // pid_t is signed, so an id above INT_MAX would turn negative.
    if (processId == 0 || processId > uint32_t(INT_MAX)) return nullptr;
    OPENED_PROCESS* process = OPENED_PROCESS::Open(static_cast<pid_t>(processId));
    return process ? NewHandle(process) : nullptr;
}

// Does not wait for the end; wait on the handle for that. A launched process ignores exitCode and
// reports 137.
bool KillProcess(HANDLE handle, uint32_t exitCode) {
    PROCESS_BASE* process = ReferenceProcess(handle);
    if (!process) return false;
    const bool killed = process->Kill(exitCode);
    process->Release();
    return killed;
}

std::string GetProcessExecutable(HANDLE handle) {
    PROCESS_BASE* process = ReferenceProcess(handle);
    if (!process) return std::string();
    std::string path;
    std::vector<char> buffer(PATH_MAX);
    const std::string link = "/proc/" + std::to_string(process->Pid()) + "/exe";
    const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    // Read first, checked after: a process that still runs now ran when
    // the link was read, so the id was still its own.
    if (n > 0 && static_cast<size_t>(n) < buffer.size() && process->Runs()) path.assign(buffer.data(), size_t(n));
    process->Release();
    return path;
}

// A parent sees only the low 8 bits: 256 arrives as 0.
void ExitProcessNow(uint32_t code) { _exit(static_cast<int>(code)); }

int RunToEnd(const std::vector<std::string>& argv, long* peakKib) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    struct rusage usage {};
    pid_t waited;
    do {
        // wait4 rather than waitpid, because it also returns this child's resource usage.
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) return -1;
    // Reached only after a successful wait; on the -1 returns above, peakKib keeps its old value.
    if (peakKib) *peakKib = usage.ru_maxrss;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace platform
