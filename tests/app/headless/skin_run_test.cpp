// The bundled skin (data/skin) at each end of a run, headless under auto:
// the failure in a message box with its buttons and the one that closes
// the program pressed, the button's click in the audio recording, the
// content service's address at the end, and the screen in the second
// bundled language, chosen by the skin's settings. The skin's script logs
// what it shows: "UI status: ", "UI box: " (title | line 1 | line 2),
// "UI button: " and "UI service: ".

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"
#include "tests/support/test_support.h"

namespace skin_run_test {
namespace {

using headless_run::CHILD;
using headless_run::LoggedAfter;
using headless_run::RUN_RESULT;
using headless_run::SAMPLE_DEVICE;
using headless_run::SCREENSHOT;
using testing_support::CountOf;
using testing_support::ReadFile;
using testing_support::WavSamples;

constexpr const char* SERVICE = "https://content.example.com";

// Where the skin puts its parts (data/skin/ovu/800_480/ui/mergebox.css):
// the message box's layer and its last button, the confirm button.
constexpr uint32_t BOX_X = 60, BOX_Y = 130, BOX_W = 680, BOX_H = 280;
constexpr uint32_t LAST_X = BOX_X + 350, LAST_Y = BOX_Y + 196;
constexpr uint32_t CONFIRM_X = 240, CONFIRM_Y = 340;
constexpr uint32_t TITLE_Y = 60, TITLE_H = 60;

// A headless run under auto of the fault program on `device`, with sound
// effects logged and recorded; its last frame goes to last.bmp.
RUN_RESULT RunAuto(const SAMPLE_DEVICE& device) {
    device.AppendToSysSync("[sound]\nlog_audio = 1\nlog_sound_effect_muting = 1\n");
    std::vector<std::string> args{"/usr/bin/env", "MERGEBOX_TEST_LAST_FRAME=" + device.Scratch("last.bmp")};
    const std::vector<std::string> program = device.Args("auto");
    args.insert(args.end(), program.begin(), program.end());
    CHILD child(args, device.Scratch("auto.out"), device.Scratch("auto.err"));
    return child.Wait();
}

// What the screen said, in the order the skin showed it.
struct SHOWN {
    std::vector<std::string> statuses, boxes, buttons, services;
    explicit SHOWN(const std::string& log)
        : statuses(LoggedAfter(log, "UI status: ")), boxes(LoggedAfter(log, "UI box: ")),
          buttons(LoggedAfter(log, "UI button: ")), services(LoggedAfter(log, "UI service: ")) {}
};

// The device that has no room for the update: one run of it under auto
// serves the ends, the click and the second language's comparison.
const std::vector<std::string> NO_SPACE{"--fault", "no-space"};

struct NO_SPACE_RUN {
    SAMPLE_DEVICE device{NO_SPACE, MERGEBOX_FAULTY_EXE};
    // The sample device's click, as the device held it before the run.
    std::vector<int16_t> click = WavSamples(ReadFile(device.Path("mergebox/audio/!click.wav")));
    RUN_RESULT run = RunAuto(device);
};

class SkinRunTest : public ::testing::Test {
protected:
    // The no-space device's run, made by the first test that reads it.
    static const NO_SPACE_RUN& NoSpace() {
        if (!noSpace_) noSpace_ = std::make_unique<NO_SPACE_RUN>();
        return *noSpace_;
    }
    static void TearDownTestSuite() { noSpace_.reset(); }

private:
    static std::unique_ptr<NO_SPACE_RUN> noSpace_;
};

std::unique_ptr<NO_SPACE_RUN> SkinRunTest::noSpace_;

struct END_CASE {
    const char* what;
    std::vector<std::string> options;
    const char* sysSync;
    uint32_t exitCode;
    const char* status;                // the last status line
    const char* box;                   // the message box, empty for none
    std::vector<std::string> buttons;  // the buttons offered, the closing one last
};

const END_CASE END_CASES[] = {
    {"a complete update", {}, "", 0, "Update complete.", "", {"OK"}},
    {"a refused update: a content file not matching its .md5",
     {"--fault", "bad-md5"},
     "",
     7,
     "Update package is invalid.",
     "The update cannot be applied. | Update package is invalid. | Store the device status instead?",
     {"Store device status", "Close"}},
    {"an update the device has no room for",
     NO_SPACE,
     "",
     10,
     "Not enough space on device.",
     "Update failed. | Not enough space on device. | ",
     {"OK"}},
    {"no medium, no waiting",
     {"--fault", "no-medium"},
     "[generic_mergebox]\nwait_for_storage_media = 0\n",
     11,
     "Storage media not found.",
     "Update failed. | Storage media not found. | ",
     {"OK"}},
    {"nothing to do: no update and no device status",
     {"--mode", "store-status"},
     "[generic_mergebox]\nno_fingerprint_generation = 1\n",
     5,
     "Content error.",
     "Update failed. | Content error. | ",
     {"OK"}},
};

// Each end of a run: the status line, the message box of a failure with
// its buttons, the closing button pressed once (with its click), the
// program closed through on_exit with the run's status, the service's
// address on the end screen; the last frame shows the box over the screen
// or, after success, the confirm button without a box.
TEST_F(SkinRunTest, EachEndShowsItsMessageBoxAndClosesTheProgram) {
    for (const END_CASE& c : END_CASES) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SAMPLE_DEVICE> own;
        RUN_RESULT ownRun;
        if (c.options != NO_SPACE) {
            own = std::make_unique<SAMPLE_DEVICE>(c.options, MERGEBOX_FAULTY_EXE);
            if (c.sysSync[0] != 0) own->AppendToSysSync(c.sysSync);
            ownRun = RunAuto(*own);
        }
        const SAMPLE_DEVICE& device = own ? *own : NoSpace().device;
        const RUN_RESULT& run = own ? ownRun : NoSpace().run;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const std::string log = device.LastRunLog();
        const SHOWN shown(log);
        ASSERT_FALSE(shown.statuses.empty()) << log;
        EXPECT_EQ(shown.statuses.back(), c.status) << log;
        EXPECT_EQ(shown.boxes, c.box[0] != 0 ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << log;
        EXPECT_EQ(shown.buttons, c.buttons) << log;
        EXPECT_EQ(shown.services, std::vector<std::string>{SERVICE}) << log;
        EXPECT_EQ(CountOf(log, "Topmost set to 0"), 1u) << "on_exit once\n" << log;
        EXPECT_EQ(CountOf(log, "SOUND_EFFECT_SERVER::PlayEffect effects.ui.button"), 1u) << "one click\n" << log;
        EXPECT_EQ(CountOf(log, "SOUND_EFFECT_SERVER::OnEffectPlayDone"), 1u) << log;

        const SCREENSHOT last(ReadFile(device.Scratch("last.bmp")));
        ASSERT_TRUE(last.Whole()) << run.err;
        const std::array<uint8_t, 3> back = last.Pixel(5, 5);
        const std::array<uint8_t, 3> panel = last.Pixel(BOX_X + 2, BOX_Y + 2);
        if (c.box[0] != 0) {
            // The box's panel across its layer, its last button on it.
            EXPECT_NE(panel, back);
            EXPECT_EQ(last.Pixel(BOX_X + BOX_W - 3, BOX_Y + BOX_H - 3), panel);
            EXPECT_EQ(last.Pixel(BOX_X - 1, BOX_Y + BOX_H / 2), back);
            const std::array<uint8_t, 3> face = last.Pixel(LAST_X + 2, LAST_Y + 2);
            EXPECT_NE(face, panel);
            EXPECT_GT(last.Inked(LAST_X, LAST_Y, 310, 64, face), 20) << "the button's caption";
            EXPECT_GT(last.Inked(BOX_X, BOX_Y + 16, BOX_W, 44, panel), 100) << "the box's title";
            EXPECT_GT(last.Inked(BOX_X, BOX_Y + 76, BOX_W, 40, panel), 100) << "the box's first line";
        } else {
            EXPECT_EQ(panel, back) << "no box";
            EXPECT_NE(last.Pixel(CONFIRM_X + 2, CONFIRM_Y + 2), back) << "the confirm button";
        }
        // The service's address below everything.
        EXPECT_GT(last.Inked(0, 420, 800, 40, back), 100);
    }
}

// The press of a button clicks: the effect "effects.ui.button" of the
// "media" configuration plays the bundled click file, whose samples the
// null sound device's recording holds.
TEST_F(SkinRunTest, TheButtonsClickIsInTheRecording) {
    const std::vector<int16_t>& click = NoSpace().click;
    ASSERT_GT(click.size(), 100u) << "the sample device's click";
    const RUN_RESULT& run = NoSpace().run;
    EXPECT_EQ(run.exitCode, 10u) << run.out << run.err;
    const std::vector<int16_t> recorded = WavSamples(ReadFile(NoSpace().device.Path("mergebox/ovu_sound.wav")));
    // Played on the effect channel at full volume: (sample x 65535) >> 16.
    std::vector<int16_t> expected;
    for (int16_t sample : click) expected.push_back(static_cast<int16_t>((int64_t(sample) * 65535) >> 16));
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), expected.begin(), expected.end()), recorded.end())
        << "the click in the recording (" << recorded.size() << " samples)";
}

// The second bundled language, German (LCID 1031), chosen by the skin's
// forced language or by the navigation program's system.ini: every text
// the screen shows comes from its dictionary, and the screen's title,
// a text of the UI file, differs from the English one.
TEST_F(SkinRunTest, TheSecondLanguageChangesEveryTextOnTheScreen) {
    ASSERT_EQ(NoSpace().run.exitCode, 10u);
    const SCREENSHOT englishShot(ReadFile(NoSpace().device.Scratch("last.bmp")));
    ASSERT_TRUE(englishShot.Whole());

    struct Case {
        const char* what;
        const char* sysSync;
        const char* systemIni;  // the navigation program's, null for none
    };
    const Case cases[] = {
        {"forced_language_code", "[generic_mergebox]\nforced_language_code = 1031\n", nullptr},
        {"system.ini", "[device]\nsystem_ini_path = \\navi\\system.ini\n", "[regional]\nlanguage_lcid = 1031\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAMPLE_DEVICE device(NO_SPACE, MERGEBOX_FAULTY_EXE);
        device.AppendToSysSync(c.sysSync);
        if (c.systemIni != nullptr) {
            std::filesystem::create_directories(device.Path("navi"));
            testing_support::WriteFile(device.Path("navi/system.ini"), c.systemIni);
        }
        const RUN_RESULT run = RunAuto(device);
        EXPECT_EQ(run.exitCode, 10u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        EXPECT_NE(log.find("LCID, using:1031"), std::string::npos) << log;
        EXPECT_NE(log.find("Current language \"german\" (lcid 1031)"), std::string::npos) << log;
        const SHOWN shown(log);
        EXPECT_EQ(shown.statuses, (std::vector<std::string>{"Das Aktualisierungsmedium wird geprüft\xE2\x80\xA6",
                                                           "Nicht genügend Speicherplatz auf dem Gerät."}))
            << log;
        EXPECT_EQ(shown.boxes, std::vector<std::string>{
                                   "Aktualisierung fehlgeschlagen. | Nicht genügend Speicherplatz auf dem Gerät. | "})
            << log;
        EXPECT_EQ(shown.buttons, std::vector<std::string>{"OK"}) << log;

        const SCREENSHOT shot(ReadFile(device.Scratch("last.bmp")));
        ASSERT_TRUE(shot.Whole()) << run.err;
        const std::array<uint8_t, 3> back = shot.Pixel(5, 5);
        int32_t differing = 0;
        for (uint32_t y = TITLE_Y; y < TITLE_Y + TITLE_H; ++y) {
            for (uint32_t x = 0; x < headless_run::SCREEN_W; ++x) differing += shot.Pixel(x, y) != englishShot.Pixel(x, y);
        }
        EXPECT_GT(differing, 100) << "the title in German";
        EXPECT_GT(shot.Inked(0, TITLE_Y, headless_run::SCREEN_W, TITLE_H, back), 100) << "a title at all";
    }
}

}  // namespace
}  // namespace skin_run_test
