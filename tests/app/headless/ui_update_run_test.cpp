// The whole update run from the program's own UI (the skin in data/skin,
// which tools/make_sample_device.py installs): in a window under SDL's
// offscreen driver with --yes, and headless, where the UI confirms on its
// own. The UI's script logs each status text it shows ("UI status: ") and
// each button it offers ("UI button: ").

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace ui_update_run_test {
namespace {

using headless_run::CHILD;
using headless_run::Exists;
using headless_run::LoggedAfter;
using headless_run::RECORD;
using headless_run::RUN_RESULT;
using headless_run::RUN_TIMEOUT_MS;
using headless_run::SAMPLE_DEVICE;
using headless_run::SCREEN_W;
using headless_run::SCREENSHOT;
using testing_support::CountOf;
using testing_support::ReadFile;

constexpr const char* HOLD_IN_COPY_PASS = "MERGEBOX_TEST_FILE_FAULT=slow-write:_temp";
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

std::vector<std::string> Statuses(const SAMPLE_DEVICE& device) { return LoggedAfter(device.LastRunLog(), "UI status: "); }
std::vector<std::string> Buttons(const SAMPLE_DEVICE& device) { return LoggedAfter(device.LastRunLog(), "UI button: "); }

// Where the screen's parts lie (data/skin/ovu/800_480/ui/mergebox.css).
constexpr uint32_t BAR_X = 100, BAR_Y = 260, BAR_W = 600, BAR_H = 24;
constexpr uint32_t BUTTON_X = 240, BUTTON_Y = 340, BUTTON_W = 320, BUTTON_H = 64;

// The space between the button's caption and its edges: the rows and
// columns of the button's box without a pixel of the caption.
struct MARGINS {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

MARGINS CaptionMargins(const SCREENSHOT& shot, const std::array<uint8_t, 3>& face) {
    int32_t left = BUTTON_W, right = -1, top = BUTTON_H, bottom = -1;
    for (uint32_t y = 0; y < BUTTON_H; ++y) {
        for (uint32_t x = 0; x < BUTTON_W; ++x) {
            if (shot.Pixel(BUTTON_X + x, BUTTON_Y + y) == face) continue;
            left = std::min(left, int32_t(x));
            right = std::max(right, int32_t(x));
            top = std::min(top, int32_t(y));
            bottom = std::max(bottom, int32_t(y));
        }
    }
    return {left, int32_t(BUTTON_W) - 1 - right, top, int32_t(BUTTON_H) - 1 - bottom};
}

// The caption stands in the middle of the button, one line high, with room
// on every side.
void ExpectCentredWithRoom(const MARGINS& margins) {
    EXPECT_LE(std::abs(margins.left - margins.right), 2) << margins.left << " left, " << margins.right << " right";
    EXPECT_GE(std::min(margins.left, margins.right), 20);
    EXPECT_GE(std::min(margins.top, margins.bottom), 12) << margins.top << " top, " << margins.bottom << " bottom";
    EXPECT_LE(std::abs(margins.top - margins.bottom), 8) << margins.top << " top, " << margins.bottom << " bottom";
}

enum class HOW { WINDOW, HEADLESS };

const char* Name(HOW how) { return how == HOW::WINDOW ? "window" : "headless"; }

// The program on `device` in `mode`: in a window (SDL's offscreen driver)
// with --yes, or headless; `settings` ("NAME=value") go into its
// environment, `words` before the mode.
CHILD* StartRun(const SAMPLE_DEVICE& device, const char* mode, HOW how, const std::string& name,
                const std::vector<std::string>& settings = {}, std::vector<std::string> words = {}) {
    std::vector<std::string> args{"/usr/bin/env"};
    std::vector<std::string> program = device.Args(mode);
    if (how == HOW::WINDOW) {
        const std::vector<std::string> window = SAMPLE_DEVICE::WindowedEnvironment("offscreen");
        args.insert(args.end(), window.begin(), window.end());
        program.erase(program.begin() + 1);  // --headless
        words.insert(words.begin(), "--yes");
    }
    args.insert(args.end(), settings.begin(), settings.end());
    program.insert(program.end() - 1, words.begin(), words.end());
    args.insert(args.end(), program.begin(), program.end());
    return new CHILD(args, device.Scratch(name + ".out"), device.Scratch(name + ".err"));
}

RUN_RESULT RunOn(const SAMPLE_DEVICE& device, const char* mode, HOW how, const std::string& name,
               const std::vector<std::string>& settings = {}, const std::vector<std::string>& words = {}) {
    std::unique_ptr<CHILD> child(StartRun(device, mode, how, name, settings, words));
    return child->Wait();
}

// Waits until the device's log of this run holds `text`.
bool LogShows(const SAMPLE_DEVICE& device, CHILD& child, const std::string& text) {
    const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
    while (platform::GetTickCount64() < end) {
        if (device.LastRunLog().find(text) != std::string::npos) return true;
        if (child.Ended()) return device.LastRunLog().find(text) != std::string::npos;
        child.WaitForEnd(20);
    }
    return false;
}

// Every file the update touches holds its new content, the deleted ones
// are gone and the others are as they were.
void ExpectUpdated(const SAMPLE_DEVICE& device) {
    ASSERT_FALSE(device.Records("copy").empty());
    for (const RECORD& copy : device.Records("copy")) {
        EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[2]) << copy.fields[0];
    }
    for (const RECORD& gone : device.Records("delete")) EXPECT_FALSE(Exists(device.Path(gone.fields[0])));
    for (const RECORD& shadow : device.Records("shadow")) {
        EXPECT_EQ(device.Md5Of(shadow.fields[0]), shadow.fields[1]) << shadow.fields[0];
    }
    EXPECT_TRUE(device.TempLeftovers().empty());
}

// The navigation program's stand-in, installed on the device as
// "\navi\navi" and running with the window title "NAVI"; the program
// finds it through the window folder of $XDG_RUNTIME_DIR.
class NAVI {
public:
    explicit NAVI(const SAMPLE_DEVICE& device)
        : runtime_(device.Scratch("runtime")), record_(device.Scratch("navi.record")),
          starts_(device.Scratch("navi.starts")) {
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(device.Path("navi"));
        std::filesystem::copy_file(NAVI_STANDIN_EXE, device.Path("navi/navi"));
        std::filesystem::permissions(device.Path("navi/navi"), std::filesystem::perms::owner_all);
        device.AppendToSysSync("[generic_mergebox]\ntitle_navi = NAVI\n");
        const std::string program = device.Path("navi/navi");
        launch_ = platform::LaunchProcess(
            program, {program, runtime_ + "/kestrel-windows", "navi.class", "NAVI", record_, "0", "1"}, "");
    }
    ~NAVI() {
        if (launch_.process == nullptr) return;
        platform::TerminateProcess(launch_.process, 0);
        platform::CloseHandle(launch_.process);
    }
    bool WaitReady() const {
        const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
        while (platform::GetTickCount64() < end) {
            if (Lines(record_).size() >= 2) return Lines(record_)[1] == "ready";
            platform::WaitForSingleObject(launch_.process, 20);
        }
        return false;
    }
    bool Ended() const { return platform::WaitForSingleObject(launch_.process, 10000) == platform::WAIT_OBJECT_0; }
    // The settings of the program's environment.
    std::vector<std::string> Settings() const {
        return {"XDG_RUNTIME_DIR=" + runtime_, "NAVI_STANDIN_STARTS=" + starts_};
    }
    std::vector<std::string> Record() const { return Lines(record_); }
    std::vector<std::string> Starts() const { return Lines(starts_); }

private:
    static std::vector<std::string> Lines(const std::string& file) {
        std::vector<std::string> lines;
        const std::string text = ReadFile(file);
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

    std::string runtime_;
    std::string record_;
    std::string starts_;
    platform::LAUNCH_RESULT launch_;
};

// A packed update with the navigation program running, in a window and
// headless: the UI closes the navigation program (WM_CLOSE, it ends),
// updates the device, shows the full bar and "OK", which the UI presses
// on its own; the navigation program is started again with "-mergebox".
// In the window the first frame shows the empty bar and no button; in both
// ways the last frame shows the bar filled across its track and "OK".
TEST(UiUpdateRunTest, APackedUpdateRunsFromTheUiAndEndsWithOk) {
    for (HOW how : {HOW::WINDOW, HOW::HEADLESS}) {
        SCOPED_TRACE(Name(how));
        SAMPLE_DEVICE device({"--pack", "sample"}, MERGEBOX_FAULTY_EXE);
        NAVI navi(device);
        ASSERT_TRUE(navi.WaitReady());
        std::vector<std::string> words;
        if (how == HOW::WINDOW) words = {"--screenshot", device.Scratch("first.bmp")};
        std::vector<std::string> settings = navi.Settings();
        settings.push_back("MERGEBOX_TEST_LAST_FRAME=" + device.Scratch("last.bmp"));
        const RUN_RESULT run = RunOn(device, "auto", how, Name(how), settings, words);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        ASSERT_GE(run.out.size(), std::string("progress: 100%\nresult: 0\n").size());
        EXPECT_EQ(run.out.substr(run.out.size() - 25), "progress: 100%\nresult: 0\n") << run.out;
        const std::string log = device.LastRunLog();
        EXPECT_EQ(Statuses(device), (std::vector<std::string>{std::string("Checking the update medium") + ELLIPSIS,
                                                              std::string("Closing the navigation program") + ELLIPSIS,
                                                              std::string("Updating") + ELLIPSIS, "Update complete."}))
            << log;
        EXPECT_EQ(Buttons(device), std::vector<std::string>{"OK"}) << log;
        EXPECT_EQ(CountOf(log, "GENERIC_MERGEBOX_SKIN::ShutdownNavi()"), 1u) << log;
        EXPECT_EQ(CountOf(log, "InitUpdate\n"), 1u) << log;
        EXPECT_EQ(CountOf(log, "StartUpdate(0) started"), 1u) << log;
        EXPECT_EQ(CountOf(log, "Topmost set to 0"), 1u) << "on_exit once\n" << log;
        EXPECT_EQ(CountOf(log, "Switch state to flow"), 1u) << log;
        ExpectUpdated(device);

        EXPECT_TRUE(navi.Ended());
        const std::vector<std::string> record = navi.Record();
        EXPECT_NE(std::find(record.begin(), record.end(), "close"), record.end());
        EXPECT_EQ(record.back(), "end");
        EXPECT_EQ(navi.Starts(), std::vector<std::string>{"start -mergebox"});

        const uint32_t mid = BAR_Y + BAR_H / 2;
        std::array<uint8_t, 3> track{};
        if (how == HOW::WINDOW) {
            const SCREENSHOT first(ReadFile(device.Scratch("first.bmp")));
            ASSERT_TRUE(first.Whole());
            const std::array<uint8_t, 3> back = first.Pixel(5, 5);
            track = first.Pixel(BAR_X, mid);
            // The empty track across its width, no button yet.
            EXPECT_NE(track, back);
            EXPECT_EQ(first.Pixel(BAR_X + BAR_W - 1, mid), track);
            EXPECT_EQ(first.Pixel(BAR_X + BAR_W, mid), back);
            EXPECT_EQ(first.Inked(BUTTON_X, BUTTON_Y, BUTTON_W, BUTTON_H, back), 0);
            // The status text is drawn.
            EXPECT_GT(first.Inked(40, 170, 720, 50, back), 100);
        }
        const SCREENSHOT last(ReadFile(device.Scratch("last.bmp")));
        ASSERT_TRUE(last.Whole()) << run.err;
        const std::array<uint8_t, 3> back = last.Pixel(5, 5);
        // Filled, the bar shows no pixel of the empty track.
        if (how == HOW::WINDOW) {
            EXPECT_EQ(last.Inked(BAR_X, BAR_Y, BAR_W, BAR_H, track), int32_t(BAR_W * BAR_H));
        }
        // The bar filled from its start to its end, nothing beyond.
        const std::array<uint8_t, 3> filled = last.Pixel(BAR_X, mid);
        EXPECT_NE(filled, back);
        EXPECT_EQ(last.Inked(BAR_X, BAR_Y, BAR_W, BAR_H, filled), 0);
        EXPECT_EQ(last.Pixel(BAR_X + BAR_W, mid), back);
        // The button: its face across its box, with its caption on it.
        const std::array<uint8_t, 3> face = last.Pixel(BUTTON_X + 2, BUTTON_Y + 2);
        EXPECT_NE(face, back);
        EXPECT_EQ(last.Pixel(BUTTON_X + BUTTON_W - 3, BUTTON_Y + BUTTON_H - 3), face);
        EXPECT_GT(last.Inked(BUTTON_X, BUTTON_Y, BUTTON_W, BUTTON_H, face), 20) << "the caption";
        EXPECT_EQ(last.Pixel(BUTTON_X - 1, BUTTON_Y + BUTTON_H / 2), back);
        ExpectCentredWithRoom(CaptionMargins(last, face));
    }
}

// The skin's confirm button, as its style sheet makes it, shows each of its
// captions in its middle on one line with room around it: a UI file of the
// skin's folder that shows it with one caption, run headless.
TEST(UiUpdateRunTest, TheConfirmButtonCentresEachCaptionOnOneLineWithRoom) {
    for (const std::string caption : {"OK", "Store device status"}) {
        SCOPED_TRACE(caption);
        headless_run::UI_DEVICE device("import \"~res/ui/mergebox.css\"\n"
                                       "<LAYER back TYPE=\"solid\" COLOR=8519 X=0 Y=0 W=800 H=480/>\n"
                                       "<LAYER face Z=20 X=0 Y=0 W=800 H=480>\n"
                                       "  <BUTTON confirm CLASS=confirm TEXT=\"" +
                                       caption +
                                       "\"/>\n"
                                       "</LAYER>\n"
                                       "<state main><uselayer back/><uselayer face/></state>\n");
        const SCREENSHOT shot = device.Run("caption");
        ASSERT_TRUE(shot.Whole());
        const std::array<uint8_t, 3> back = shot.Pixel(5, 5);
        const std::array<uint8_t, 3> face = shot.Pixel(BUTTON_X + 1, BUTTON_Y + 1);
        // The face fills the button's box, and only that.
        EXPECT_NE(face, back);
        EXPECT_EQ(shot.Pixel(BUTTON_X + BUTTON_W - 2, BUTTON_Y + BUTTON_H - 2), face);
        EXPECT_EQ(shot.Pixel(BUTTON_X - 1, BUTTON_Y + BUTTON_H / 2), back);
        EXPECT_EQ(shot.Pixel(BUTTON_X + BUTTON_W, BUTTON_Y + BUTTON_H / 2), back);
        EXPECT_GT(shot.Inked(BUTTON_X, BUTTON_Y, BUTTON_W, BUTTON_H, face), 20) << "the caption";
        ExpectCentredWithRoom(CaptionMargins(shot, face));
    }
}

// Failed runs in both ways: the engine's error text is the last status, the
// exit status its code, and no device file changed. A refused update offers
// to store the device status instead or to close; confirming on its own,
// the UI closes and the run ends with the refusal's code.
TEST(UiUpdateRunTest, AFailedRunShowsTheEnginesErrorAndEndsWithItsCode) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* sysSync;
        uint32_t exitCode;
        const char* text;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"a content file not matching its .md5", {"--fault", "bad-md5"}, "", 7, "Update package is invalid.",
         {"Store device status", "Close"}},
        {"a quota the update does not fit", {"--fault", "no-space"}, "", 10, "Not enough space on device.", {"OK"}},
        {"no medium, no waiting", {"--fault", "no-medium"}, "[generic_mergebox]\nwait_for_storage_media = 0\n", 11,
         "Storage media not found.", {"OK"}},
    };
    for (const Case& c : cases) {
        for (HOW how : {HOW::WINDOW, HOW::HEADLESS}) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(how));
            SAMPLE_DEVICE device(c.options);
            if (c.sysSync[0] != 0) device.AppendToSysSync(c.sysSync);
            const RUN_RESULT run = RunOn(device, "auto", how, "failed");
            EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
            EXPECT_NE(run.out.find("result: " + std::to_string(c.exitCode) + "\n"), std::string::npos) << run.out;
            ASSERT_FALSE(Statuses(device).empty()) << device.LastRunLog();
            EXPECT_EQ(Statuses(device).back(), c.text) << device.LastRunLog();
            EXPECT_EQ(Buttons(device), c.buttons) << device.LastRunLog();
            EXPECT_EQ(CountOf(device.LastRunLog(), "Topmost set to 0"), 1u) << "on_exit once";
            device.ExpectDeviceUnchanged();
        }
    }
}

// A pass ended from outside while a copy is held: the medium's folder
// removed ends with 11 and the UI shows "Storage media not found."; a
// SIGINT ends with 1. Every device file stays whole.
TEST(UiUpdateRunTest, APassEndedFromOutsideShowsWhyAndLeavesWholeFiles) {
    enum END { REMOVED, INTERRUPTED };
    struct Case {
        END end;
        uint32_t exitCode;
        const char* text;
    };
    for (const Case& c : {Case{REMOVED, 11, "Storage media not found."}, Case{INTERRUPTED, 1, "Update failed."}}) {
        for (HOW how : {HOW::WINDOW, HOW::HEADLESS}) {
            SCOPED_TRACE(std::string(c.end == REMOVED ? "removed, " : "SIGINT, ") + Name(how));
            SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
            std::unique_ptr<CHILD> child(StartRun(device, "auto", how, "ended",
                                                  {HOLD_IN_COPY_PASS, "MERGEBOX_TEST_FILE_FAULT_MS=4000"},
                                                  {"--card", "\\card"}));
            ASSERT_TRUE(child->WaitForOutput("file fault: a write of", true)) << "the copy pass never began";
            if (c.end == REMOVED) {
                std::filesystem::remove_all(device.Path("card"));
            } else {
                child->Signal("INT");
            }
            const RUN_RESULT run = child->Wait();
            EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
            device.ExpectDeviceFilesWhole();
            // The engine's abort waits for the held write; the signal thread
            // then ends the process at once, before the UI can show the end.
            if (c.end == INTERRUPTED) continue;
            ASSERT_FALSE(Statuses(device).empty()) << device.LastRunLog();
            EXPECT_EQ(Statuses(device).back(), c.text) << device.LastRunLog();
            EXPECT_EQ(Buttons(device), std::vector<std::string>{"OK"}) << device.LastRunLog();
            EXPECT_TRUE(device.TempLeftovers().empty());
        }
    }
}

// Waiting for the medium, the window says so; the medium's folder with a
// packed update, made meanwhile, lets the run finish.
TEST(UiUpdateRunTest, TheWindowWaitsForTheMediumAndUpdatesWhenItComes) {
    SAMPLE_DEVICE device({"--pack", "sample"});
    const std::string card = device.Scratch("card");
    std::filesystem::rename(device.Path("card"), card);
    std::unique_ptr<CHILD> child(StartRun(device, "auto", HOW::WINDOW, "waiting"));
    ASSERT_TRUE(LogShows(device, *child, std::string("UI status: Waiting for the update medium") + ELLIPSIS))
        << device.LastRunLog();
    std::filesystem::rename(card, device.Path("card"));
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(CountOf(run.out, "waiting for the update medium"), 1u) << run.out;
    ASSERT_FALSE(Statuses(device).empty());
    EXPECT_EQ(Statuses(device).back(), "Update complete.");
    ExpectUpdated(device);
}

// A named step with the UI loaded: the UI shows its second state, which
// only watches; the driver invokes each engine command once, and the
// output and exit status are the step's.
TEST(UiUpdateRunTest, ANamedStepShowsTheWatchingStateAndTheDriverRunsIt) {
    struct Case {
        const char* mode;
        const char* generated;
        const char* initCall;
        const char* endText;
    };
    const Case cases[] = {
        {"update", "update", "InitUpdate\n", "Update complete."},
        {"store-status", "store-status", "InitStoreDeviceStatus\n", "Device status stored."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SAMPLE_DEVICE device({"--mode", c.generated});
        const RUN_RESULT run = device.Run(c.mode);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        EXPECT_EQ(run.out.substr(run.out.size() - 10), "result: 0\n") << run.out;
        EXPECT_EQ(run.out.find("progress: 71%"), std::string::npos) << "the engine's progress, not the bar's";
        const std::string log = device.LastRunLog();
        EXPECT_EQ(CountOf(log, "Switch state to watch"), 1u) << log;
        EXPECT_EQ(CountOf(log, "Switch state to flow"), 0u) << log;
        EXPECT_EQ(CountOf(log, c.initCall), 1u) << log;
        EXPECT_EQ(CountOf(log, "GENERIC_MERGEBOX_SKIN::ShutdownNavi()"), 0u) << log;
        EXPECT_TRUE(Buttons(device).empty()) << log;
        ASSERT_FALSE(Statuses(device).empty()) << log;
        EXPECT_EQ(Statuses(device).back(), c.endText) << log;
    }
}

// A run without a mode word only takes the screenshot: the bundled UI
// shows its watching state, and no initialisation or pass starts; the
// device and the medium stay as they were. In a window and headless.
TEST(UiUpdateRunTest, AScreenshotRunStartsNoStep) {
    for (HOW how : {HOW::WINDOW, HOW::HEADLESS}) {
        SCOPED_TRACE(Name(how));
        SAMPLE_DEVICE device({});
        std::vector<std::string> words{"--screenshot", device.Scratch("shot.bmp")};
        if (how == HOW::WINDOW) words.insert(words.begin(), "--yes");
        const RUN_RESULT run = device.RunWith(words, "shot", how == HOW::WINDOW);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        EXPECT_TRUE(SCREENSHOT(ReadFile(device.Scratch("shot.bmp"))).Whole());
        const std::string log = device.LastRunLog();
        EXPECT_EQ(CountOf(log, "Switch state to watch"), 1u) << log;
        EXPECT_EQ(CountOf(log, "Switch state to flow"), 0u) << log;
        for (const char* call : {"InitUpdate\n", "InitStoreDeviceStatus\n", "StartUpdate(", "StartStoreDeviceStatus()",
                                 "GENERIC_MERGEBOX_SKIN::ShutdownNavi()"}) {
            EXPECT_EQ(CountOf(log, call), 0u) << call << "\n" << log;
        }
        EXPECT_TRUE(Buttons(device).empty()) << log;
        device.ExpectDeviceUnchanged();
        EXPECT_TRUE(Exists(device.Path("card/update/meta/update_checksum.md5")));
    }
}

// A skin's UI that starts the update itself in a screenshot run: the run
// ends while the pass is under way (its copy pass cannot end before the
// held first write does), so the pass is aborted, the exit status is its
// failure and every file stays whole.
TEST(UiUpdateRunTest, AScreenshotRunEndingWhileAPassRunsReportsThePassesFailure) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"),
                               "<LAYER back TYPE=\"solid\" COLOR=8519 X=0 Y=0 W=800 H=480/>\n"
                               "<state run enter='MODEL.mergebox.init_update() MODEL.mergebox.start_update()'>"
                               "<uselayer back/></state>\n");
    std::vector<std::string> args{"/usr/bin/env", HOLD_IN_COPY_PASS, "MERGEBOX_TEST_FILE_FAULT_MS=8000"};
    std::vector<std::string> program = device.Args("");
    program.back() = "--screenshot";
    program.push_back(device.Scratch("shot.bmp"));
    args.insert(args.end(), program.begin(), program.end());
    CHILD child(args, device.Scratch("held.out"), device.Scratch("held.err"));
    const RUN_RESULT run = child.Wait();
    const std::string log = device.LastRunLog();
    ASSERT_EQ(CountOf(log, "StartUpdate(0) started"), 1u) << log;
    EXPECT_EQ(CountOf(log, "the pass is aborted"), 1u) << log;
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_NE(run.err.find("The update did not complete."), std::string::npos) << run.err;
    EXPECT_NE(log.find("Screenshot written to"), std::string::npos) << log;
    device.ExpectDeviceFilesWhole();
    EXPECT_TRUE(device.TempLeftovers().empty());
}

// A SIGINT while the window shows the end of the run and waits for its
// "OK" (no --yes) ends the program with the run's own status: the failure
// shown, or 0 after a complete update; there is no step left to abort.
TEST(UiUpdateRunTest, ASigintAtTheEndOfTheRunKeepsItsStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        uint32_t exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"a quota the update does not fit", {"--fault", "no-space"}, 10, "Not enough space on device."},
        {"a complete update", {}, 0, "Update complete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAMPLE_DEVICE device(c.options);
        std::unique_ptr<CHILD> child(device.StartWindowed("auto", "offscreen", {}, "ended"));
        ASSERT_TRUE(LogShows(device, *child, "UI button: OK")) << device.LastRunLog();
        child->Signal("INT");
        const RUN_RESULT run = child->Wait();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find("result: " + std::to_string(c.exitCode) + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("result: 1\n"), std::string::npos) << run.out;
        ASSERT_FALSE(Statuses(device).empty());
        EXPECT_EQ(Statuses(device).back(), c.text) << device.LastRunLog();
    }
}

// A skin without its main UI file: the command line's own steps still run
// headless, but a run that needs the screen (auto, a window, a screenshot)
// ends at start-up through the failed open of the file, with status 1 and
// the file named, before any step begins.
TEST(UiUpdateRunTest, WithoutTheUiFileOnlyTheCommandLinesStepsRun) {
    struct Case {
        const char* mode;  // null: none
        HOW how;
        bool screenshot;
        bool runs;
    };
    const Case cases[] = {
        {"update", HOW::HEADLESS, false, true},       {"store-status", HOW::HEADLESS, false, true},
        {"auto", HOW::HEADLESS, false, false},        {"auto", HOW::WINDOW, false, false},
        {"update", HOW::WINDOW, false, false},        {nullptr, HOW::HEADLESS, true, false},
        {"update", HOW::HEADLESS, true, false},
    };
    for (const Case& c : cases) {
        const std::string mode = c.mode ? c.mode : "no mode";
        SCOPED_TRACE(mode + ", " + Name(c.how) + (c.screenshot ? ", screenshot" : ""));
        SAMPLE_DEVICE device(mode == "store-status" ? std::vector<std::string>{"--mode", "store-status"}
                                                    : std::vector<std::string>{});
        std::filesystem::remove(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"));
        const std::string shot = device.Scratch("shot.bmp");
        std::vector<std::string> words;
        if (c.screenshot) words = {"--screenshot", shot};
        if (c.mode != nullptr) words.push_back(c.mode);
        const RUN_RESULT run = device.RunWith(words, "no-ui", c.how == HOW::WINDOW);
        const std::string log = device.LastRunLog();
        if (c.runs) {
            EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
            EXPECT_NE(run.out.find("result: 0\n"), std::string::npos) << run.out;
            EXPECT_NE(log.find("no UI file in the skin"), std::string::npos) << log;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
        EXPECT_NE(run.err.find("Failed to open file:"), std::string::npos) << run.err;
        EXPECT_NE(log.find("Parser failed to open \""), std::string::npos) << log;
        EXPECT_NE(log.find("mergebox.ui\""), std::string::npos) << log;
        EXPECT_EQ(run.out.find("result:"), std::string::npos) << run.out;
        EXPECT_FALSE(Exists(shot));
        device.ExpectDeviceUnchanged();
    }
}

// The window reaches the desktop with the skin's screen: the first picture
// the desktop shows is no black frame but the screen of the first frame
// (the screenshot): its background and its title.
TEST(UiUpdateRunTest, TheWindowFirstShowsTheSkinsScreen) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    const std::string first = device.Scratch("first.bmp");
    const std::string shown = device.Scratch("shown.bmp");
    const RUN_RESULT run = RunOn(device, "auto", HOW::WINDOW, "shown", {"MERGEBOX_TEST_FIRST_DESKTOP_PICTURE=" + shown},
                                 {"--screenshot", first});
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const SCREENSHOT screen(ReadFile(first));
    const SCREENSHOT desktop(ReadFile(shown));
    ASSERT_TRUE(screen.Whole());
    ASSERT_TRUE(desktop.Whole()) << run.err;
    const std::array<uint8_t, 3> back = screen.Pixel(5, 5);
    EXPECT_NE(back, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(desktop.Inked(0, 0, SCREEN_W, 50, back), 0) << "the background above the title";
    constexpr uint32_t TITLE_Y = 60, TITLE_H = 60;
    for (uint32_t y = TITLE_Y; y < TITLE_Y + TITLE_H; ++y) {
        for (uint32_t x = 0; x < SCREEN_W; ++x) ASSERT_EQ(desktop.Pixel(x, y), screen.Pixel(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace ui_update_run_test
