// The program run as a child process on a sample device made by
// tools/make_sample_device.py: the child with its output in files, and the
// device with its manifest, its paths and the runs of the program on it.
// Shared by the headless run tests of the program.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filesys/md5_context.h"
#include "platform/clock.h"
#include "platform/device_root.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace headless_run {

using testing_support::ReadFile;
using testing_support::TempDir;

// The big fixture's copy pass lasts a few seconds.
constexpr uint32_t RUN_TIMEOUT_MS = 120000;

inline std::string SourceDir() {
    const char* dir = std::getenv("MERGEBOX_SOURCE_DIR");
    return dir ? dir : ".";
}

inline std::string Md5Hex(const std::string& bytes) {
    MD5_CONTEXT context;
    context.Init();
    context.Update(bytes.data(), uint32_t(bytes.size()));
    context.Final();
    std::string hex = context.GetDigest().ToHexString().GetText();
    for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// The platform's file calls take host paths here.
inline bool Exists(const std::string& hostPath) {
    platform::SetDeviceRoot("/");
    platform::FIND_DATA data;
    return platform::GetFileAttributes(hostPath, &data);
}

// Every file below a host folder, relative to it.
inline void ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>* files) {
    platform::SetDeviceRoot("/");
    std::vector<platform::FIND_DATA> entries;
    if (!platform::FindFiles(folder, "*", &entries)) return;
    for (const auto& entry : entries) {
        if (entry.directory) {
            ListFiles(folder + "/" + entry.name, prefix + entry.name + "/", files);
        } else {
            files->push_back(prefix + entry.name);
        }
    }
}

struct RECORD {
    std::string kind;
    std::vector<std::string> fields;
};

struct RUN_RESULT {
    uint32_t exitCode = 0;
    std::string out;
    std::string err;
};

// A child process whose output goes to files.
class CHILD {
public:
    CHILD(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile)
        : outFile_(outFile), errFile_(errFile) {
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" >'" + outFile + "' 2>'" + errFile + "'"};
        argv.insert(argv.end(), args.begin(), args.end());
        launch_ = platform::LaunchProcess("/bin/sh", argv, std::string());
    }
    ~CHILD() {
        if (launch_.process) {
            if (!Ended()) platform::TerminateProcess(launch_.process, 100);
            platform::CloseHandle(launch_.process);
        }
    }
    bool Started() const { return launch_.status == platform::LAUNCH_STARTED; }
    // What the running program has mapped (its /proc maps).
    std::string Maps() const { return ReadFile("/proc/" + std::to_string(launch_.processId) + "/maps"); }
    // Waits up to `ms` for the program to end.
    void WaitForEnd(uint32_t ms) { platform::WaitForSingleObject(launch_.process, ms); }
    bool Ended() {
        uint32_t code = 0;
        return platform::GetExitCodeProcess(launch_.process, &code) && code != platform::STILL_ACTIVE;
    }
    RUN_RESULT Wait(uint32_t timeoutMs = RUN_TIMEOUT_MS) {
        RUN_RESULT result;
        if (platform::WaitForSingleObject(launch_.process, timeoutMs) != platform::WAIT_OBJECT_0) {
            ADD_FAILURE() << "the program did not end";
            platform::TerminateProcess(launch_.process, 100);
        }
        platform::GetExitCodeProcess(launch_.process, &result.exitCode);
        result.out = ReadFile(outFile_);
        result.err = ReadFile(errFile_);
        return result;
    }
    // Waits until the output holds `text`; false when the program ended or
    // the time ran out first.
    bool WaitForOutput(const std::string& text, bool errorStream = false) {
        const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
        while (platform::GetTickCount64() < end) {
            if (ReadFile(errorStream ? errFile_ : outFile_).find(text) != std::string::npos) return true;
            if (Ended()) return false;
            platform::WaitForSingleObject(launch_.process, 20);
        }
        return false;
    }
    void Signal(const char* name) {
        const std::vector<std::string> argv{"kill", std::string("-") + name, std::to_string(launch_.processId)};
        platform::LAUNCH_RESULT kill = platform::LaunchProcess("/bin/kill", argv, std::string());
        ASSERT_EQ(kill.status, platform::LAUNCH_STARTED);
        platform::WaitForSingleObject(kill.process, RUN_TIMEOUT_MS);
        platform::CloseHandle(kill.process);
    }

private:
    platform::LAUNCH_RESULT launch_;
    std::string outFile_;
    std::string errFile_;
};

class SAMPLE_DEVICE {
public:
    // `exe` is the program put on the device.
    explicit SAMPLE_DEVICE(const std::vector<std::string>& options, const char* exe = MERGEBOX_EXE)
        : tree_(dir_.file("tree")) {
        std::vector<std::string> argv{"env", "python3", SourceDir() + "/tools/make_sample_device.py", tree_, "--exe",
                                      exe};
        argv.insert(argv.end(), options.begin(), options.end());
        platform::LAUNCH_RESULT made = platform::LaunchProcess("/usr/bin/env", argv, std::string());
        EXPECT_EQ(made.status, platform::LAUNCH_STARTED);
        platform::WaitForSingleObject(made.process, RUN_TIMEOUT_MS);
        uint32_t code = 1;
        platform::GetExitCodeProcess(made.process, &code);
        platform::CloseHandle(made.process);
        EXPECT_EQ(code, 0u) << "the generator failed";
        std::istringstream lines(ReadFile(tree_ + "/manifest.txt"));
        std::string line;
        while (std::getline(lines, line)) {
            RECORD record;
            std::istringstream fields(line);
            std::string field;
            std::getline(fields, record.kind, '\t');
            while (std::getline(fields, field, '\t')) record.fields.push_back(field);
            records_.push_back(record);
        }
    }

    std::vector<std::string> Args(const char* mode, const std::string& writable = std::string()) const {
        return {Device() + "/mergebox/mergebox",
                "--headless",
                "--root",
                Device(),
                "--writable",
                writable.empty() ? tree_ + "/state" : writable,
                mode};
    }
    CHILD* Start(const char* mode, const std::string& name = "run") const {
        return new CHILD(Args(mode), dir_.file(name + ".out"), dir_.file(name + ".err"));
    }
    // With the environment variable setting=value (the faulty program's
    // MERGEBOX_TEST_FILE_FAULT).
    CHILD* StartWithEnvironment(const char* mode, const std::string& setting, const std::string& name = "run") const {
        return StartWithSettings(mode, {setting}, name);
    }
    CHILD* StartWithSettings(const char* mode, const std::vector<std::string>& settings, const std::string& name) const {
        std::vector<std::string> args{"/usr/bin/env"};
        args.insert(args.end(), settings.begin(), settings.end());
        const std::vector<std::string> program = Args(mode);
        args.insert(args.end(), program.begin(), program.end());
        return new CHILD(args, dir_.file(name + ".out"), dir_.file(name + ".err"));
    }
    // With a writable folder of its own (the program makes it).
    CHILD* StartWithOwnState(const char* mode, const std::string& name) const {
        return new CHILD(Args(mode, dir_.file(name + ".state")), dir_.file(name + ".out"), dir_.file(name + ".err"));
    }
    RUN_RESULT Run(const char* mode) const {
        std::unique_ptr<CHILD> child(Start(mode));
        return child->Wait();
    }
    // The program with these words instead of a mode; `windowed` leaves
    // out --headless and runs it under SDL's offscreen video driver.
    RUN_RESULT RunWith(const std::vector<std::string>& words, const std::string& name, bool windowed = false) const {
        std::vector<std::string> args = Args("");
        args.pop_back();
        if (windowed) {
            args.erase(args.begin() + 1);
            std::vector<std::string> environment = WindowedEnvironment("offscreen");
            environment.insert(environment.begin(), "/usr/bin/env");
            args.insert(args.begin(), environment.begin(), environment.end());
        }
        args.insert(args.end(), words.begin(), words.end());
        std::unique_ptr<CHILD> child(new CHILD(args, dir_.file(name + ".out"), dir_.file(name + ".err")));
        return child->Wait();
    }
    // The program in a window with SDL's video driver `driver` (see
    // WindowedEnvironment) and the further settings ("NAME=value").
    CHILD* StartWindowed(const char* mode, const std::string& driver, const std::vector<std::string>& settings,
                         const std::string& name) const {
        std::vector<std::string> args = WindowedEnvironment(driver);
        args.insert(args.begin(), "/usr/bin/env");
        args.insert(args.end(), settings.begin(), settings.end());
        std::vector<std::string> program = Args(mode);
        program.erase(program.begin() + 1);  // --headless
        args.insert(args.end(), program.begin(), program.end());
        return new CHILD(args, dir_.file(name + ".out"), dir_.file(name + ".err"));
    }
    // The settings of a windowed run: the video driver ("offscreen" needs
    // no desktop, "x11" shows the window on $DISPLAY) with SDL's software
    // renderer and window surface (through GL they would draw with Mesa's
    // llvmpipe, whose own threads the address sanitizer reports).
    static std::vector<std::string> WindowedEnvironment(const std::string& driver) {
        std::vector<std::string> settings{"SDL_VIDEODRIVER=" + driver, "SDL_RENDER_DRIVER=software",
                                          "SDL_FRAMEBUFFER_ACCELERATION=0"};
        if (driver == "offscreen") settings.push_back("DISPLAY=:0");
        return settings;
    }
    std::string Scratch(const std::string& name) const { return dir_.file(name); }

    std::string Device() const { return tree_ + "/device"; }
    std::string Path(const std::string& rel) const { return Device() + "/" + rel; }
    std::string Md5Of(const std::string& rel) const { return Md5Hex(ReadFile(Path(rel))); }
    std::vector<RECORD> Records(const std::string& kind) const {
        std::vector<RECORD> found;
        for (const RECORD& record : records_) {
            if (record.kind == kind) found.push_back(record);
        }
        return found;
    }
    std::string Log() const { return ReadFile(Path("log/mergebox.txt")); }
    // The log of the last run: every run appends to the same file.
    std::string LastRunLog() const {
        const std::string log = Log();
        const size_t start = log.rfind("Log Started");
        return start == std::string::npos ? log : log.substr(start);
    }
    // The writable folder given with --writable.
    std::string State() const { return tree_ + "/state"; }
    // Adds lines at the end of the program's "sys_sync.txt".
    void AppendToSysSync(const std::string& lines) const {
        std::ofstream out(Path("mergebox/sys_sync.txt"), std::ios::binary | std::ios::app);
        out << "\n" << lines;
    }

    // Every device file as generated is there with its old content.
    void ExpectDeviceUnchanged() const {
        for (const RECORD& file : Records("device_file")) {
            EXPECT_EQ(Md5Of(file.fields[0]), file.fields[1]) << file.fields[0];
        }
        std::vector<std::string> files;
        ListFiles(Path("storage"), "storage/", &files);
        EXPECT_EQ(files.size(), Records("device_file").size());
    }
    // Every file an update touches is whole: its old or its new version.
    void ExpectDeviceFilesWhole() const {
        for (const RECORD& copy : Records("copy")) {
            const std::string now = Exists(Path(copy.fields[0])) ? Md5Of(copy.fields[0]) : "-";
            EXPECT_TRUE(now == copy.fields[1] || now == copy.fields[2]) << copy.fields[0];
        }
        for (const RECORD& shadow : Records("shadow")) EXPECT_EQ(Md5Of(shadow.fields[0]), shadow.fields[1]);
    }
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> files, temps;
        ListFiles(Path("storage"), "storage/", &files);
        for (const std::string& file : files) {
            if (file.size() > 5 && file.compare(file.size() - 5, 5, "_temp") == 0) temps.push_back(file);
        }
        return temps;
    }

private:
    TempDir dir_;
    std::string tree_;
    std::vector<RECORD> records_;
};

// The files of a fixture folder become the skin's "ui" folder, which holds
// the program's UI file "mergebox.ui".
inline void InstallSkinUi(const SAMPLE_DEVICE& device, const std::string& fixture) {
    const std::string folder = device.Path("mergebox/ovu/800_480/ui");
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(testing_support::FixturePath(fixture))) {
        testing_support::WriteFile(folder + "/" + entry.path().filename().string(), ReadFile(entry.path().string()));
    }
}

// Waits until the running child's log passes the test, or the child ends,
// or the run's time is up.
inline bool WaitForLog(const SAMPLE_DEVICE& device, CHILD& child,
                       const std::function<bool(const std::string&)>& test) {
    const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
    while (platform::GetTickCount64() < end) {
        if (test(device.LastRunLog())) return true;
        if (child.Ended()) return false;
        child.WaitForEnd(20);
    }
    return false;
}

inline bool WaitForLog(const SAMPLE_DEVICE& device, CHILD& child, const std::string& text) {
    return WaitForLog(device, child, [&text](const std::string& log) { return log.find(text) != std::string::npos; });
}

// The fault program under "auto", its first frame shot to the scratch
// picture NAME.bmp, with MERGEBOX_TEST_PRESS_ON_SIGUSR2 set to PRESS: each
// SIGUSR2 injects that press on the main window. Answers the child once it
// waits for the medium, else null.
inline std::unique_ptr<CHILD> StartPressRun(SAMPLE_DEVICE& device, const std::string& press, const std::string& name) {
    std::vector<std::string> args{"/usr/bin/env", "MERGEBOX_TEST_PRESS_ON_SIGUSR2=" + press};
    std::vector<std::string> program = device.Args("auto");
    program.insert(program.end() - 1, {"--screenshot", device.Scratch(name + ".bmp")});
    args.insert(args.end(), program.begin(), program.end());
    std::unique_ptr<CHILD> child(new CHILD(args, device.Scratch(name + ".out"), device.Scratch(name + ".err")));
    if (!child->WaitForOutput("waiting for the update medium\n")) return nullptr;
    return child;
}

// What the program logged after `prefix` (up to each line's end), in
// order.
inline std::vector<std::string> LoggedAfter(const std::string& log, const std::string& prefix) {
    std::vector<std::string> found;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const size_t start = at + prefix.size();
        found.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return found;
}

}  // namespace headless_run
