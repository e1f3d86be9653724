// The program run headless as a child process on sample devices made by
// tools/make_sample_device.py, which computes every expected digest and
// checksum on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/command_options.h"
#include "filesys/md5_context.h"
#include "platform/clock.h"
#include "platform/device_root.h"
#include "platform/exe_path.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/app/headless/sample_device.h"
#include "tests/app/headless/ui_device.h"
#include "tests/platform/support/special_files.h"
#include "tests/support/stored_zip.h"
#include "tests/support/test_support.h"

namespace {

using namespace headless_run;
using testing_support::CountOf;
using ui_test::RGB;

const RGB GREEN{0, 255, 0};   // RGB565 2016
const RGB RED{255, 0, 0};     // RGB565 63488

// For the faulty program: the first write of a copy's "_temp" file waits a
// minute, which holds a run in its copy pass.
constexpr const char* HOLD_IN_COPY_PASS = "MERGEBOX_TEST_FILE_FAULT=slow-write:_temp";

// The progress lines, in order; fails on a line that is neither a progress
// nor the final result line.
// Whether text is a run of decimal digits.
bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The progress lines, in order; fails on a line that is neither a progress
// nor the final result line.
std::vector<int> ProgressOf(const std::string& out) {
    std::vector<int> percents;
    std::istringstream lines(out);
    std::string line;
    const std::string prefix = "progress: ";
    while (std::getline(lines, line)) {
        const bool progress = line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 1 && line.back() == '%' &&
                              IsNumber(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        if (progress) {
            percents.push_back(std::stoi(line.substr(prefix.size())));
        } else {
            EXPECT_EQ(line.rfind("result: ", 0), 0u) << line;
        }
    }
    return percents;
}

// "freesize = <n>\ntotalsize = <n>\ncapabilities=\"store_md5_files\"", no
// line feed after it.
bool IsDeviceStatusText(const std::string& text) {
    std::istringstream lines(text);
    std::string free, total, capabilities, more;
    if (!std::getline(lines, free) || !std::getline(lines, total) || !std::getline(lines, capabilities)) return false;
    if (std::getline(lines, more) || text.back() == '\n') return false;
    return free.rfind("freesize = ", 0) == 0 && IsNumber(free.substr(11)) && total.rfind("totalsize = ", 0) == 0 &&
           IsNumber(total.substr(12)) && capabilities == "capabilities=\"store_md5_files\"";
}

TEST(HeadlessRunTest, UpdateReplacesDeletesAndLeavesFilesAsInstructed) {
    SAMPLE_DEVICE device({});
    const RUN_RESULT run = device.Run("update");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("result: 0\n"), std::string::npos);
    EXPECT_EQ(run.err, "");
    for (int percent : ProgressOf(run.out)) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }

    ASSERT_FALSE(device.Records("copy").empty());
    for (const RECORD& copy : device.Records("copy")) {
        // Byte for byte the medium's file (the ".md5" files are copy records too).
        EXPECT_EQ(ReadFile(device.Path(copy.fields[0])), ReadFile(device.Path(copy.fields[3]))) << copy.fields[0];
        EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[2]) << copy.fields[0];
    }
    for (const RECORD& gone : device.Records("delete")) EXPECT_FALSE(Exists(device.Path(gone.fields[0])));
    for (const RECORD& shadow : device.Records("shadow")) {
        EXPECT_EQ(device.Md5Of(shadow.fields[0]), shadow.fields[1]) << shadow.fields[0];
    }
    EXPECT_TRUE(device.TempLeftovers().empty());
    EXPECT_NE(device.Log().find("Mergebox initialized rev "), std::string::npos);
    // The update skin lives in every run; the run was not started by an updater.
    EXPECT_NE(device.Log().find("GENERIC_MERGEBOX_SKIN::GENERIC_MERGEBOX_SKIN()..."), std::string::npos);
    EXPECT_NE(device.Log().find("From updater: 0"), std::string::npos);
    // The speech debugging service is made at phase Startup.
    EXPECT_NE(device.Log().find("TTS_DEBUG_HELPER::Init_Startup"), std::string::npos);
    // So are the phone manager (the device has no library with a phone) and
    // the muting devices (none configured).
    EXPECT_NE(device.Log().find("Phone provider not found or init failed: PHONE_PROVIDER_ZEPHAL"), std::string::npos);
    EXPECT_NE(device.Log().find("STD_EXTERNAL_MUTING_DEVICE not added: flag1=0 flag2=0"), std::string::npos);
    // The regional module, made at core start-up, publishes its nodes at
    // Startup and is destroyed by the application's clean-up.
    EXPECT_NE(device.Log().find("Regional module ready: \"regional\" has 24 children, \"sound\".\"tts_manager\" 4"),
              std::string::npos);
    EXPECT_NE(device.Log().find("Regional module destroyed"), std::string::npos);
    // With the bundled packages it starts in English with the English voice.
    EXPECT_NE(device.Log().find("Current language \"english\" (lcid 1033), current voice \"english_lua\""),
              std::string::npos);
}

// A root given as a link, deeper than the folder it stands for: the
// program's own folder and its writable folder outside the root are still
// the ones meant, and the update runs as on the folder itself.
TEST(HeadlessRunTest, ARootGivenAsALinkUpdatesLikeTheFolderItself) {
    SAMPLE_DEVICE device({});
    const std::string link = device.Scratch("a/b/c/root-link");
    std::filesystem::create_directories(device.Scratch("a/b/c"));
    std::filesystem::create_directory_symlink(device.Device(), link);
    std::vector<std::string> args = device.Args("update");
    args[3] = link;
    CHILD child(args, device.Scratch("link.out"), device.Scratch("link.err"));
    const RUN_RESULT run = child.Wait();
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("result: 0\n"), std::string::npos);
    for (const RECORD& copy : device.Records("copy")) EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[2]);
    // The cache lives in the writable folder given.
    std::vector<std::string> cached;
    ListFiles(device.State() + "/cache", "", &cached);
    EXPECT_FALSE(cached.empty());
}

TEST(HeadlessRunTest, StoreStatusWritesStatusChecksumsAndDeviceFilesToTheMedium) {
    SAMPLE_DEVICE device({"--mode", "store-status"});
    const RUN_RESULT run = device.Run("store-status");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("result: 0\n"), std::string::npos);

    const std::string status = ReadFile(device.Path("card/update/device_status.ini"));
    EXPECT_TRUE(IsDeviceStatusText(status)) << status;

    const std::vector<RECORD> checksum = device.Records("device_checksum");
    ASSERT_EQ(checksum.size(), 1u);
    EXPECT_EQ(ReadFile(device.Path("storage/checksum/device_checksum.md5")), checksum[0].fields[0]);
    EXPECT_EQ(ReadFile(device.Path("card/update/meta/device_checksum.md5")), checksum[0].fields[0]);

    ASSERT_FALSE(device.Records("medium_file").empty());
    for (const RECORD& file : device.Records("medium_file")) {
        EXPECT_EQ(device.Md5Of(file.fields[0]), file.fields[1]) << file.fields[0];
    }
    for (const RECORD& kept : device.Records("medium_keep")) EXPECT_EQ(device.Md5Of(kept.fields[0]), kept.fields[1]);
    for (const RECORD& gone : device.Records("medium_gone")) EXPECT_FALSE(Exists(device.Path(gone.fields[0])));
}

TEST(HeadlessRunTest, ErrorsEndWithTheirStatusAndTextAndChangeNoDeviceFile) {
    struct Case {
        const char* fault;
        uint32_t exitCode;
        const char* message;
        const char* mode = "update";
        const char* sysSync = "";  // appended to "sys_sync.txt"
    };
    const Case cases[] = {
        {"bad-md5", 7, "Update package is invalid."},
        {"no-space", 10, "Not enough space on device."},
        {"no-medium", 11, "Storage media not found."},
        // Never a wait for the medium in these modes.
        {"no-medium", 11, "Storage media not found.", "store-status",
         "[generic_mergebox]\nwait_for_storage_media = 1\n"},
        // The skin gives the medium an update folder, but these modes end
        // as they did without one.
        {"no-update-folder", 11, "Storage media not found."},
        {"no-update-folder", 11, "Storage media not found.", "store-status"},
        {"no-sys-sync", 2, "An error occured during initialization."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.mode);
        SAMPLE_DEVICE device({"--fault", c.fault});
        if (c.sysSync[0] != 0) device.AppendToSysSync(c.sysSync);
        const RUN_RESULT run = device.Run(c.mode);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        device.ExpectDeviceUnchanged();
    }
}

uint32_t Le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// Without a step the program writes the first frame it presents and ends:
// a BMP of the display's size, or a JPEG by the name.
TEST(HeadlessRunTest, AScreenshotRunWritesTheDisplaysPictureAndEnds) {
    SAMPLE_DEVICE device({});
    const std::string bmp = device.Scratch("shot.bmp");
    RUN_RESULT run = device.RunWith({"--screenshot", bmp}, "bmp");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string picture = ReadFile(bmp);
    ASSERT_GE(picture.size(), 54u);
    EXPECT_EQ(picture.substr(0, 2), "BM");
    const uint32_t width = Le32(picture, 18), height = Le32(picture, 22);
    EXPECT_EQ(width, 800u) << "the headless display";
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(picture.size(), 54u + (width * 3 + 3) / 4 * 4 * height);
    EXPECT_NE(device.LastRunLog().find("Screenshot written to " + bmp), std::string::npos);

    const std::string jpeg = device.Scratch("shot.jpg");
    run = device.RunWith({"--screenshot", jpeg}, "jpeg");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(ReadFile(jpeg).substr(0, 3), "\xFF\xD8\xFF");

    // A file that cannot be made: the failure is logged and the status is 1.
    run = device.RunWith({"--screenshot", device.Scratch("no/such/folder/shot.bmp")}, "failed");
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_NE(device.LastRunLog().find("Screenshot to "), std::string::npos);
}

// The picture holds what the program draws: the painting program's red
// rectangle (100, 50) to (200, 150) is at its place, the rest is not red.
TEST(HeadlessRunTest, TheScreenshotShowsWhatTheApplicationDraws) {
    SAMPLE_DEVICE device({}, MERGEBOX_PAINTER_EXE);
    const std::string bmp = device.Scratch("painted.bmp");
    const RUN_RESULT run = device.RunWith({"--screenshot", bmp}, "painted");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const SCREENSHOT picture(ReadFile(bmp));
    ASSERT_TRUE(picture.Whole()) << picture.Bytes().size() << " bytes";
    auto isRed = [&](uint32_t x, uint32_t y) { return picture.Pixel(x, y) == RED; };
    for (uint32_t y : {50u, 100u, 149u}) {
        for (uint32_t x : {100u, 150u, 199u}) EXPECT_TRUE(isRed(x, y)) << x << "," << y;
    }
    for (const auto& outside : {std::pair<uint32_t, uint32_t>{99, 100}, {200, 100}, {150, 49}, {150, 150}, {0, 0}}) {
        EXPECT_FALSE(isRed(outside.first, outside.second)) << outside.first << "," << outside.second;
    }

    // With a window (SDL's offscreen driver) the program draws the same.
    const std::string windowed = device.Scratch("windowed.bmp");
    const RUN_RESULT shown = device.RunWith({"--screenshot", windowed}, "windowed", true);
    EXPECT_EQ(shown.exitCode, 0u) << shown.out << shown.err;
    EXPECT_EQ(ReadFile(windowed), picture.Bytes());
}

// The caption's pixels: how many are inked and the deepest red and blue
// among them; a pixel with green counts in `mixed`.
struct CAPTION_INK {
    int32_t inked = 0;
    int32_t mixed = 0;
    uint8_t red = 0;
    uint8_t blue = 0;
};
CAPTION_INK InkOf(const ui_test::SCREENSHOT& picture) {
    CAPTION_INK ink;
    for (uint32_t y = 0; y < SCREENSHOT::HEIGHT; ++y) {
        for (uint32_t x = 0; x < SCREENSHOT::WIDTH; ++x) {
            const RGB p = picture.Pixel(x, y);
            const uint8_t r = p[0], g = p[1], b = p[2];
            if (b == 0 && g == 0 && r == 0) continue;
            ++ink.inked;
            if (g != 0 || (r != 0 && b != 0)) ++ink.mixed;
            ink.red = std::max(ink.red, r);
            ink.blue = std::max(ink.blue, b);
        }
    }
    return ink;
}

// A 24-bit bitmap file of one colour.
std::string SolidBmp(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t row = (width * 3 + 3) / 4 * 4;
    auto le32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    };
    std::string file = "BM" + le32(54 + row * height) + le32(0) + le32(54);
    file += le32(40) + le32(width) + le32(height) + std::string{1, 0, 24, 0} + le32(0) + le32(row * height) +
            le32(2835) + le32(2835) + le32(0) + le32(0);
    for (uint32_t y = 0; y < height; ++y) {
        std::string line;
        for (uint32_t x = 0; x < width; ++x) line += std::string{char(b), char(g), char(r)};
        line.resize(row, '\0');
        file += line;
    }
    return file;
}

// A click on the main window reaches the UI once it shows: the button
// under it runs its ONCLICK handler, which logs. The mode auto waits for
// the medium meanwhile; a SIGINT ends the run.
TEST(HeadlessRunTest, AClickOnTheMainWindowRunsTheButtonsHandler) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallSkinUi(device, "ui/pointer_press");
    std::unique_ptr<CHILD> child = StartPressRun(device, "150,80", "click");
    ASSERT_NE(child, nullptr) << "the wait never began";
    // The first frame laid the button out.
    auto logHas = [&](const std::string& text) { return WaitForLog(device, *child, text); };
    ASSERT_TRUE(logHas("Screenshot written to")) << device.LastRunLog();
    EXPECT_EQ(device.LastRunLog().find("the button was pressed"), std::string::npos);
    child->Signal("USR2");
    ASSERT_TRUE(child->WaitForOutput("pointer press: injected", true)) << "the click was not taken";
    EXPECT_TRUE(logHas("the button was pressed")) << device.LastRunLog();
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_EQ(log.find("the button was pressed"), log.rfind("the button was pressed")) << "once";
}


// The first file under `root` whose name holds `part` and ends in `tail`,
// or "".
std::string FindFileNamed(const std::string& root, const std::string& part, const std::string& tail) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file() && name.find(part) != std::string::npos && name.size() >= tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            return it->path().string();
        }
    }
    return std::string();
}

// The layer types of the skin's UI file at work in the running program: a
// solid background, solid layers restacked by the first state, a solid
// layer gliding with XBLEND, a vector layer paged down by a delayed call
// that a layer's ONSHOW set up and that asks for a second picture, and a
// DISABLE layer over a button that swallows the press.
TEST(HeadlessRunTest, LayersOfTheSkinsUiFileStackPageGlideAndSwallowPresses) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallSkinUi(device, "ui/layers");
    std::unique_ptr<CHILD> child = StartPressRun(device, "700,50", "layers");
    ASSERT_NE(child, nullptr) << "the wait never began";
    const std::string first = device.Scratch("layers.bmp");
    auto logHas = [&](const std::string& text) { return WaitForLog(device, *child, text); };
    ASSERT_TRUE(logHas("the shield is shown")) << "the layer's ONSHOW did not run\n" << device.LastRunLog();
    ASSERT_TRUE(logHas("Screenshot written to")) << device.LastRunLog();
    ASSERT_TRUE(logHas("paged down")) << device.LastRunLog();
    // The picture the delayed call asks for is written after the next frame.
    constexpr size_t PICTURE_SIZE = 54u + 800u * 3u * 480u;
    std::string late;
    for (const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
         late.empty() && platform::GetTickCount64() < end && !child->Ended(); child->WaitForEnd(20)) {
        late = FindFileNamed(device.Device(), "late", ".bmp");
        if (!late.empty() && ReadFile(late).size() < PICTURE_SIZE) late.clear();
    }
    ASSERT_FALSE(late.empty()) << "no picture of the script's request\n" << device.LastRunLog();
    child->Signal("USR2");
    ASSERT_TRUE(child->WaitForOutput("pointer press: injected", true)) << "the click was not taken";
    // A press the screen took would have run the button's handler by the
    // time a later frame is drawn.
    child->WaitForEnd(1000);
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_EQ(log.find("the covered button was pressed"), std::string::npos) << "the DISABLE layer let the press through";
    EXPECT_EQ(log.find("the shield ran a handler"), std::string::npos) << "a DISABLE layer runs no handler";

    const SCREENSHOT before(ReadFile(first));
    ASSERT_EQ(before.Bytes().size(), PICTURE_SIZE);
    EXPECT_EQ(before.Rgb(420, 150), 0xFF00FFu) << "the low layer alone";
    EXPECT_EQ(before.Rgb(475, 150), 0xFF00FFu) << "raised to Z 18, the low layer covers the high one";
    EXPECT_EQ(before.Rgb(525, 150), 0xFFFF00u) << "the high layer beside it";
    EXPECT_EQ(before.Rgb(200, 150), 0xFF0000u) << "the vector layer shows its first element";

    const SCREENSHOT after(ReadFile(late));
    ASSERT_EQ(after.Bytes().size(), PICTURE_SIZE);
    EXPECT_EQ(after.Rgb(200, 150), 0x0000FFu) << "one page down, the second element fills the vector layer";
    EXPECT_EQ(after.Rgb(620, 320), 0xFFFFFFu) << "the slider at its end";
    EXPECT_EQ(after.Rgb(20, 320), 0x00FF00u) << "the slider left its start";
    EXPECT_EQ(after.Rgb(700, 50), 0xFF0000u) << "the DISABLE layer draws nothing over the button";
}

// SMOOTHPAGEING of a vector layer written in the skin's UI file: a page
// step of the layer with 0 moves at once, the one with 1 glides and has not
// moved yet when the script reads both positions.
TEST(HeadlessRunTest, TheUiFilesSmoothPagingChoosesBetweenJumpAndGlide) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallSkinUi(device, "ui/paging");
    std::unique_ptr<CHILD> child(device.Start("auto", "paging"));
    ASSERT_TRUE(child->WaitForOutput("waiting for the update medium\n")) << "the wait never began";
    for (const uint64_t end = platform::GetTickCount64() + RUN_TIMEOUT_MS;
         platform::GetTickCount64() < end && !child->Ended(); child->WaitForEnd(20)) {
        if (device.LastRunLog().find("paging: ") != std::string::npos) break;
    }
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_EQ(LoggedAfter(log, "paging: "), (std::vector<std::string>{"100 0"})) << log;
}

// A close during start-up must not wait for start-up callbacks the
// director skips (the save filter's ConfigReady, the priority juggler's
// Running).
// A message box from the skin's UI: the first state's enter handler opens
// one on the layer "ui_MessageBox", which a model of "screen.msgbox" shows
// while the box is on screen: the first frame holds its red over the green
// back layer. Its timeout later presses its button, whose action logs, and
// the box leaves the screen. The mode auto waits for the medium meanwhile;
// a SIGINT ends the run.
TEST(HeadlessRunTest, TheEnterHandlersMessageBoxShowsAndItsTimeoutClosesIt) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    InstallSkinUi(device, "ui/msgbox");
    const std::string bmp = device.Scratch("msgbox.bmp");
    std::vector<std::string> args = device.Args("auto");
    args.insert(args.end() - 1, {"--screenshot", bmp});
    std::unique_ptr<CHILD> child(new CHILD(args, device.Scratch("msgbox.out"), device.Scratch("msgbox.err")));
    auto logHas = [&](const std::string& text) { return WaitForLog(device, *child, text); };
    ASSERT_TRUE(logHas("Screenshot written to")) << device.LastRunLog();
    // The box's layer shows while the box is on screen.
    const SCREENSHOT picture(ReadFile(bmp));
    ASSERT_TRUE(picture.Whole());
    EXPECT_EQ(picture.Pixel(400, 240), RED);
    EXPECT_EQ(picture.Pixel(201, 141), RED);
    EXPECT_EQ(picture.Pixel(100, 100), GREEN);
    EXPECT_EQ(picture.Pixel(650, 400), GREEN);
    ASSERT_TRUE(logHas("msgbox: the timeout pressed its button")) << device.LastRunLog();
    child->Signal("INT");
    child->Wait();
    const std::string log = device.LastRunLog();
    const std::vector<std::string> logged = LoggedAfter(log, "msgbox: ");
    ASSERT_EQ(logged.size(), 3u) << log;
    EXPECT_EQ(logged[0], "the state was entered");
    EXPECT_NE(logged[1], "box -1 queued");
    EXPECT_EQ(logged[2], "the timeout pressed its button");
    // The box was on screen in the first frame, before its timeout.
    EXPECT_LT(log.find("Screenshot written to"), log.find("msgbox: the timeout pressed its button"));
}

TEST(HeadlessRunTest, MissingGlobalCfgClosesEarlyWithItsOwnStatus) {
    SAMPLE_DEVICE device({"--fault", "no-global-cfg"});
    const RUN_RESULT run = device.Run("update");
    EXPECT_EQ(run.exitCode, 20u) << run.out << run.err;
    EXPECT_NE(run.err.find("global_cfg not found"), std::string::npos) << run.err;
    device.ExpectDeviceUnchanged();
}

// Without a language package the start-up fails with the box and a close
// requested before Running: the program still shuts down in order and ends
// with the status of a failed start, the device untouched.
TEST(HeadlessRunTest, NoLanguagePackageShowsTheBoxAndEndsWithTwenty) {
    SAMPLE_DEVICE device({});
    std::filesystem::remove_all(device.Path("mergebox/content/lang"));
    const RUN_RESULT run = device.Run("update");  // fails the test when the program does not end
    EXPECT_EQ(run.exitCode, 20u) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("Initialization error: no language files were found"), std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(run.out.find("progress:"), std::string::npos) << "the step must not run: " << run.out;
    device.ExpectDeviceUnchanged();
}

// Killed at many moments of the copy pass: while the copies are written,
// while they are synced, between the renames that put them in place and
// while the renamed folders are synced. Every file is old or new, and a
// second run finishes the update.
TEST(HeadlessRunTest, KilledMidRunLeavesWholeFilesAndASecondRunFinishes) {
    struct Case {
        const char* moment;
        std::vector<std::string> settings;
        const char* held;
    } cases[] = {
        {"the first copy's first write", {HOLD_IN_COPY_PASS}, "file fault: a write of"},
        {"a later copy's write", {HOLD_IN_COPY_PASS, "MERGEBOX_TEST_FILE_FAULT_SKIP=3"}, "file fault: a write of"},
        {"the sync of the copies", {"MERGEBOX_TEST_FILE_FAULT=slow-sync:"}, "file fault: a sync of"},
        {"a content file renamed, not its .md5", {"MERGEBOX_TEST_FILE_FAULT=slow-rename:.md5"}, "file fault: a rename of"},
        {"the second file's rename",
         {"MERGEBOX_TEST_FILE_FAULT=slow-rename:.fbl", "MERGEBOX_TEST_FILE_FAULT_SKIP=1"},
         "file fault: a rename of"},
        {"the sync of the renamed folders",
         {"MERGEBOX_TEST_FILE_FAULT=slow-sync:", "MERGEBOX_TEST_FILE_FAULT_SKIP=1"},
         "file fault: a sync of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        {
            std::unique_ptr<CHILD> child(device.StartWithSettings("update", c.settings, "killed"));
            ASSERT_TRUE(child->WaitForOutput(c.held, true)) << "the moment never came";
            child->Signal("KILL");
            child->Wait();
        }
        device.ExpectDeviceFilesWhole();

        const RUN_RESULT again = device.Run("update");
        EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
        EXPECT_TRUE(device.TempLeftovers().empty());
        for (const RECORD& copy : device.Records("copy")) EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[2]);
    }
}

TEST(HeadlessRunTest, SigintDuringTheCopyPassEndsWithResultOne) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::unique_ptr<CHILD> child(device.StartWithEnvironment("update", HOLD_IN_COPY_PASS));
    ASSERT_TRUE(child->WaitForOutput("file fault: a write of", true)) << "the copy pass never began";

    // A second start while this one runs is refused.
    std::unique_ptr<CHILD> second(device.Start("update", "second"));
    const RUN_RESULT refused = second->Wait();
    EXPECT_EQ(refused.exitCode, 21u);
    EXPECT_NE(refused.err.find("another instance"), std::string::npos) << refused.err;

    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_NE(run.out.find("result: 1\n"), std::string::npos);
    EXPECT_NE(run.err.find("The update did not complete."), std::string::npos) << run.err;
    device.ExpectDeviceFilesWhole();
}

// Display and sound libraries are loaded when a window or an audio device
// opens: a headless update and the script runner map none of them.
TEST(HeadlessRunTest, HeadlessRunsAndTheScriptRunnerMapNoDisplayLibrary) {
    const char* const displayLibraries[] = {"libSDL2", "libX11", "libwayland", "libpulse", "libdbus"};
    const auto expectNoDisplayLibrary = [&](const std::string& maps, const char* program) {
        ASSERT_NE(maps.find(program), std::string::npos) << "these are not the maps of " << program << ":\n" << maps;
        for (const char* library : displayLibraries) {
            EXPECT_EQ(maps.find(library), std::string::npos) << program << " maps " << library << ":\n" << maps;
        }
    };

    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::unique_ptr<CHILD> update(device.StartWithEnvironment("update", HOLD_IN_COPY_PASS));
    ASSERT_TRUE(update->WaitForOutput("file fault: a write of", true)) << "the copy pass never began";
    expectNoDisplayLibrary(update->Maps(), "mergebox");
    update->Signal("KILL");
    update->Wait();

    // The script fills the output buffer, so that "ready" reaches the file,
    // then runs until it is killed.
    TempDir dir;
    std::ofstream(dir.file("spin.lua")) << "for i = 1, 2000 do print(L\"ready\\n\") end\nwhile true do end\n";
    CHILD script({MERGEBOX_SCRIPT_RUN_EXE, dir.file("spin.lua")}, dir.file("out"), dir.file("err"));
    ASSERT_TRUE(script.WaitForOutput("ready")) << ReadFile(dir.file("err"));
    expectNoDisplayLibrary(script.Maps(), "script_run");
    script.Signal("KILL");
    script.Wait();
}

// Named pipes where the medium's files should be, and a name that leaves no
// room for its "_temp": refused at the check, promptly, before the device
// changes (the deletions do not run either).
TEST(HeadlessRunTest, HostileMediaAreRefusedPromptlyAndLeaveTheDeviceUnchanged) {
    struct Case {
        const char* fault;
        const char* logged;  // in the line that refuses the package
    };
    const Case cases[] = {
        {"fifo-content", "europe.fbl> is neither a file nor a folder"},
        {"fifo-md5", "europe.fbl.md5> is neither a file nor a folder"},
        {"fifo-stm", "europe.fbl.stm> is neither a file nor a folder"},
        {"fifo-dbver", "dbver.pinfo> is neither a file nor a folder"},
        {"fifo-update-checksum", "update_checksum.md5> is neither a file nor a folder"},
        {"long-name", ".fbl_temp> is too long for the device's file system"},
    };
    constexpr uint32_t PROMPT_MS = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        SAMPLE_DEVICE device({"--fault", c.fault});
        std::unique_ptr<CHILD> child(device.Start("update"));
        const RUN_RESULT run = child->Wait(PROMPT_MS);
        EXPECT_EQ(run.exitCode, 7u) << run.out << run.err;
        EXPECT_NE(run.err.find("Update package is invalid."), std::string::npos) << run.err;
        EXPECT_NE(device.Log().find(c.logged), std::string::npos) << device.Log();
        device.ExpectDeviceUnchanged();
    }
}

TEST(HeadlessRunTest, SigtermWhileTheMainThreadWaitsInAReadEndsWithOneWithinASecond) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::unique_ptr<CHILD> child(
        device.StartWithEnvironment("update", "MERGEBOX_TEST_FILE_FAULT=slow-read:update/meta/dbver.pinfo"));
    ASSERT_TRUE(child->WaitForOutput("file fault: a read of", true)) << "the read never began";
    const uint64_t signalled = platform::GetTickCount64();
    child->Signal("TERM");
    const RUN_RESULT run = child->Wait(5000);
    EXPECT_LE(platform::GetTickCount64() - signalled, 1000u);
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_NE(run.out.find("result: 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("The update did not complete."), std::string::npos) << run.err;
    device.ExpectDeviceUnchanged();

    // The instance lock and the device root were given back.
    const RUN_RESULT again = device.Run("update");
    EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
}

// The failed copy's job result (a failed job list gives 1) names the full
// volume in the error text and in the engine's log line, whether the step
// was named or the medium chose it; the bar never shows 100 %.
TEST(HeadlessRunTest, ACopyOntoAFullVolumeRemovesItsTempFileAndNamesTheFullVolume) {
    for (const char* mode : {"update", "auto"}) {
        SCOPED_TRACE(mode);
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        std::unique_ptr<CHILD> child(device.StartWithEnvironment(mode, "MERGEBOX_TEST_FILE_FAULT=no-space:_temp"));
        const RUN_RESULT run = child->Wait();
        EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
        EXPECT_NE(run.out.find("result: 1\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("The update did not complete. (job result 212: Target file : DISK_FULL)"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.find("progress: 100%"), std::string::npos) << run.out;
        const std::string log = device.LastRunLog();
        EXPECT_NE(log.find("Target file : DISK_FULL"), std::string::npos) << log;
        EXPECT_NE(log.find("status=212"), std::string::npos) << log;
        EXPECT_NE(log.find("A job list stopped at a failed job: result 212, Target file : DISK_FULL"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Unspecified error"), std::string::npos) << log;
        EXPECT_TRUE(device.TempLeftovers().empty());
        device.ExpectDeviceFilesWhole();
    }
}

TEST(HeadlessRunTest, ASecondRunOnTheSameDeviceRootIsRefusedWhateverItsWritableFolder) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::unique_ptr<CHILD> first(device.StartWithEnvironment("update", HOLD_IN_COPY_PASS, "first"));
    ASSERT_TRUE(first->WaitForOutput("file fault: a write of", true)) << "the copy pass never began";

    std::unique_ptr<CHILD> second(device.StartWithOwnState("update", "second"));
    const RUN_RESULT refused = second->Wait();
    EXPECT_EQ(refused.exitCode, 21u) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("another instance is running on the device root"), std::string::npos) << refused.err;

    // The first run, stopped and run again alone, leaves the device as a
    // run alone does: the second one changed nothing.
    first->Signal("TERM");
    EXPECT_EQ(first->Wait().exitCode, 1u);
    device.ExpectDeviceFilesWhole();
    const RUN_RESULT run = device.Run("update");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    for (const RECORD& copy : device.Records("copy")) EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[2]);
    for (const RECORD& gone : device.Records("delete")) EXPECT_FALSE(Exists(device.Path(gone.fields[0])));
    EXPECT_TRUE(device.TempLeftovers().empty());
}

TEST(HeadlessRunTest, HelpListsOptionsAndExitStatuses) {
    TempDir dir;
    CHILD child({MERGEBOX_EXE, "--help"}, dir.file("out"), dir.file("err"));
    const RUN_RESULT run = child.Wait();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, GetUsageText());
    EXPECT_NE(run.out.find("--root DIR"), std::string::npos);
    EXPECT_NE(run.out.find("exit status"), std::string::npos);
    EXPECT_NE(run.out.find("  auto "), std::string::npos);

    CHILD bad({MERGEBOX_EXE, "--headless"}, dir.file("bad.out"), dir.file("bad.err"));
    const RUN_RESULT refused = bad.Wait();
    EXPECT_EQ(refused.exitCode, 22u);
    EXPECT_NE(refused.err.find("no mode given"), std::string::npos);
}

TEST(HeadlessRunTest, TheFileCacheIsWrittenByOneRunAndServesTheNext) {
    SAMPLE_DEVICE device({});
    device.AppendToSysSync("[folders]\nfilecache = \\storage\\cache\n");
    const std::string cacheFile = device.Path("storage/cache/FILECACHE");
    const RUN_RESULT first = device.Run("update");
    ASSERT_EQ(first.exitCode, 0u) << first.out << first.err;
    const std::string written = ReadFile(cacheFile);
    ASSERT_GT(written.size(), 8u) << "no chunk was written";
    EXPECT_EQ(written.substr(0, 8), std::string("\x03\x00\x00\x00\x00\x10\x00\x00", 8));
    const auto writtenAt = std::filesystem::last_write_time(cacheFile);

    // Nothing is left to update; the start-up reads are what counts.
    device.Run("update");
    const std::string loaded = " filechunks are readed (" + std::to_string(written.size()) + " bytes)";
    EXPECT_NE(device.LastRunLog().find(loaded), std::string::npos) << device.LastRunLog();
    EXPECT_EQ(ReadFile(cacheFile), written);
    EXPECT_EQ(std::filesystem::last_write_time(cacheFile), writtenAt);
}

TEST(HeadlessRunTest, ThreadSectionsOfTheConfigurationApplyAndReportBadValues) {
    struct Case {
        const char* section;
        const char* line;
        const char* logged;
    };
    const Case cases[] = {
        {"lazywriter", "win32_priority = fast",
         "Invalid priority setting for thread lazywriter. Setting is \"fast\". Using Normal priority setting"},
        {"lazywriter", "apply_config_at = Creation",
         "Invalid config for thread.lazywriter. ApplyConfigAt unrecognized: Creation"},
        // The copy thread reads its section too.
        {"transfer", "win32_priority = fast",
         "Invalid priority setting for thread transfer. Setting is \"fast\". Using Normal priority setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + ": " + c.line);
        SAMPLE_DEVICE device({});
        device.AppendToSysSync(std::string("[thread.") + c.section + "]\n" + c.line + "\n");
        const RUN_RESULT run = device.Run("update");
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        EXPECT_NE(device.Log().find(c.logged), std::string::npos) << device.Log();
    }
}

TEST(HeadlessRunTest, ARestartModeFileIsTakenAtStartOnlyWhenWhole) {
    struct Case {
        std::string bytes;
        bool taken;
    };
    const Case cases[] = {
        {std::string("\x05\x00\x00\x00", 4), true},
        {std::string("\x05\x00\x00", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        SAMPLE_DEVICE device({});
        testing_support::WriteFile(device.State() + "/restart_mode.dat", c.bytes);
        const RUN_RESULT run = device.Run("update");
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        EXPECT_FALSE(Exists(device.State() + "/restart_mode.dat"));
        const bool taken = device.Log().find("restart mode 5 taken from the restart-mode file") != std::string::npos;
        EXPECT_EQ(taken, c.taken) << device.Log();
    }
}

TEST(HeadlessRunTest, KeysOfAnIncludedFileReachTheEngine) {
    SAMPLE_DEVICE device({});
    // The description ends in its [debug] section; the included lines go on
    // there.
    testing_support::WriteFile(device.Path("mergebox/more_sync.txt"), "!version:1\nlog_checksum_generation = 1\n");
    device.AppendToSysSync("!include:more_sync.txt,1\n");
    const RUN_RESULT run = device.Run("update");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string log = device.Log();
    EXPECT_NE(log.find("checksum of "), std::string::npos) << log;
    EXPECT_EQ(log.find("does not exists"), std::string::npos) << log;
    EXPECT_EQ(log.find("File:  Line"), std::string::npos) << log;
}

// The display start-up on the headless 800 x 480 display picks the skin's
// resolution folder ("interface" "skin" is "ovu" in the program's folder).
TEST(HeadlessRunTest, TheDisplayStartUpPicksTheSkinsResolutionFolder) {
    struct Case {
        const char* what;
        const char* sysSync;    // appended to "sys_sync.txt"
        const char* folder;     // made in the skin
        const char* multimode;  // the skin's "multimode.ini", or none
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"portrait wanted, only the landscape folder: retried at auto, which is stored",
         "[screen]\npreferred_orientation = 1\n",
         "800_480",
         nullptr,
         {"Preferred orientation: 1", "DisplayConfig: [480x800]",
          "Resolution dir 480_800 not found. Retrying with IGUI::ORIENTATION_AUTO...", "DisplayConfig: [800x480]",
          "Using resolution dir 800_480", "mGUISizeXY: [800,480]"}},
        {"a mode for the size names the folder, and its skin layer is loaded",
         "",
         "wide",
         "[modes]\nm3 = 800..800,480..480,\"wide\"\nm4 = 480..480,800..800,tall\n",
         {"Found dynamic orientation mode: 3", "GUI_IMP::SetCurrentOrientationMode(3)", "Using resolution dir wide",
          "CreateSurface: Using driver: SURFACE_GDI"}},
        {"a configured folder wins", "[interface]\nresolution_dir = mine\n", "mine",
         "[modes]\nm3 = 800..800,480..480,wide\n", {"Using resolution dir mine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAMPLE_DEVICE device({});
        device.AppendToSysSync(c.sysSync);
        std::filesystem::create_directories(device.Path("mergebox/ovu/") + c.folder);
        if (c.multimode) {
            testing_support::WriteFile(device.Path("mergebox/ovu/multimode.ini"), c.multimode);
            // The mode's own skin layer chooses the surface driver.
            testing_support::WriteFile(device.Path("mergebox/ovu/wide/skincfg_m3.ini"),
                                       "[rawdisplay]\ndriver = gdi\n");
        }
        const RUN_RESULT run = device.Run("update");
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        size_t at = 0;
        for (const std::string& text : c.logged) {
            const size_t found = log.find(text, at);
            EXPECT_NE(found, std::string::npos) << "not logged in order: " << text << "\n" << log;
            if (found != std::string::npos) at = found;
        }
    }
}

// A headed ".gro" theme package in the content folder "skin": the theme
// list reads its content id and timestamp and reports it to the content
// list, which files it under the themes' category; a plain ".gro" package
// carries no content id and is not reported.
TEST(HeadlessRunTest, AHeadedThemePackageReachesTheContentList) {
    SAMPLE_DEVICE device({"--mode", "store-status"});
    std::string block = "MBPH";  // signature, header id, timestamp, content id (little-endian)
    for (uint32_t value : {1u, 1709208000u, 4711u}) {
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    const auto package = [](const char* name) {
        return testing_support::StoredZip(
            {{"info.ini", std::string("[theme]\nname=") + name + "\nsupported_resolutions=800_480\nversion=2.1\n"}});
    };
    std::filesystem::create_directories(device.Path("mergebox/content/skin"));
    testing_support::WriteFile(device.Path("mergebox/content/skin/night.gro"), block + package("Night"));
    testing_support::WriteFile(device.Path("mergebox/content/skin/plain.gro"), package("Plain"));
    const RUN_RESULT run = device.Run("store-status");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_NE(log.find("CONTENTLIST_MANAGER::FileItem type 0x61cb7118 id 4711 in category 2"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("CONTENTLIST_MANAGER::FileItem type 0x61cb7118 id 0 "), std::string::npos) << log;
}

TEST(HeadlessRunTest, ASecondRunKeepsTheSavedStateAndNoRunLogsAStartUpError) {
    SAMPLE_DEVICE device({"--mode", "store-status"});
    const RUN_RESULT first = device.Run("store-status");
    EXPECT_EQ(first.exitCode, 0u) << first.out << first.err;
    EXPECT_NE(device.LastRunLog().find("oVU verion changed"), std::string::npos) << device.LastRunLog();
    const RUN_RESULT second = device.Run("store-status");
    EXPECT_EQ(second.exitCode, 0u) << second.out << second.err;
    const std::string log = device.LastRunLog();
    EXPECT_EQ(log.find("oVU verion changed"), std::string::npos) << log;
    EXPECT_EQ(log.find("LAZY_WRITER"), std::string::npos) << log;
    EXPECT_EQ(log.find("tzinfo.bin"), std::string::npos) << log;  // the time zones loaded
    EXPECT_EQ(log.find("MediaConfig init error"), std::string::npos) << log;  // the media files loaded
    EXPECT_EQ(device.Log().find("REPOSITORY:"), std::string::npos) << device.Log();
    EXPECT_TRUE(Exists(device.State() + "/userdata/OVU_VERSION.sav"));
}

// The device library is loaded when the program starts, before the
// configuration's phase, which it hears about, and is let go at the end.
TEST(HeadlessRunTest, TheDeviceLibraryIsLoadedAtStartUpAndHearsThatTheFileSystemIsReady) {
    SAMPLE_DEVICE device({"--mode", "store-status"});
    const RUN_RESULT plain = device.Run("store-status");
    ASSERT_EQ(plain.exitCode, 0u) << plain.out << plain.err;
    const std::string without = device.LastRunLog();
    const size_t missing = without.find("ZEPHAL: no device library ");
    ASSERT_NE(missing, std::string::npos) << "looked for without one";
    EXPECT_NE(without.find("/zephal.so, running without one", missing), std::string::npos) << without;

    const std::string library = "zephaltest_v15.so";
    std::filesystem::copy_file(platform::GetExecutableFolder() + "/" + library, device.Path("mergebox/" + library));
    const std::string journal = device.Scratch("calls.txt");
    std::vector<std::string> args{"/usr/bin/env", "ZEPTEST_CALL_JOURNAL=" + journal};
    const std::vector<std::string> program = device.Args("store-status");
    args.insert(args.end(), program.begin(), program.end());
    args.insert(args.end(), {"--device-library", library});
    CHILD child(args, device.Scratch("library.out"), device.Scratch("library.err"));
    const RUN_RESULT run = child.Wait();
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(device.LastRunLog().find("ZEPHAL.DLL loaded"), std::string::npos) << device.LastRunLog();

    std::vector<std::string> calls;
    std::istringstream lines(ReadFile(journal));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "ZEP_Init");
    EXPECT_EQ(calls.back(), "ZEP_Done");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZEP_OnInternalEvent:INIT_FILESYS_READY"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZEP_SetCallbacks"), 4) << "base, phone, tuner, network";
}

// The update's medium is a watched storage card: pulled out while a copy
// is held, the run ends with "Storage media not found." and no later copy
// starts, whether the step was named or the medium chose it.
TEST(HeadlessRunTest, AMediumRemovedDuringTheCopyPassEndsTheRunWithMediaNotFound) {
    for (const char* mode : {"update", "auto"}) {
        SCOPED_TRACE(mode);
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        // Held long enough for the removal to be seen, not a minute.
        std::vector<std::string> args{"/usr/bin/env", HOLD_IN_COPY_PASS, "MERGEBOX_TEST_FILE_FAULT_MS=8000"};
        const std::vector<std::string> program = device.Args(mode);
        args.insert(args.end(), program.begin(), program.end());
        args.insert(args.end(), {"--card", "\\card"});
        CHILD child(args, device.Scratch("removed.out"), device.Scratch("removed.err"));
        ASSERT_TRUE(child.WaitForOutput("file fault: a write of", true)) << "the copy pass never began";
        std::filesystem::remove_all(device.Path("card"));
        const RUN_RESULT run = child.Wait();
        EXPECT_EQ(run.exitCode, 11u) << run.out << run.err;
        EXPECT_NE(run.out.find("result: 11\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("Storage media not found."), std::string::npos) << run.err;
        const std::string log = device.LastRunLog();
        EXPECT_NE(log.find("USB removed before completion"), std::string::npos) << log;
        EXPECT_NE(log.find("device removed: type 3"), std::string::npos);
        // The held copy was the first; every later one left its file as it was.
        int later = 0;
        for (const RECORD& copy : device.Records("copy")) {
            if (copy.fields[0].find("europe.fbl") != std::string::npos) continue;
            ++later;
            const std::string now = Exists(device.Path(copy.fields[0])) ? device.Md5Of(copy.fields[0]) : "-";
            EXPECT_EQ(now, copy.fields[1]) << copy.fields[0];
            EXPECT_FALSE(Exists(device.Path(copy.fields[0] + "_temp"))) << copy.fields[0];
        }
        EXPECT_GT(later, 0);
        device.ExpectDeviceFilesWhole();
    }
}

// The update's medium is pulled out while the check reads it, before
// anything is copied: the check's reads fail on it before the removal is
// seen, and the run ends with 11 and "Storage media not found." as a
// removal during the copy does, not with the check's verdict on the
// package; the bar never shows 100 %.
TEST(HeadlessRunTest, AMediumRemovedBeforeAnythingWasCopiedEndsWithMediaNotFound) {
    for (const char* mode : {"update", "auto"}) {
        SCOPED_TRACE(mode);
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        std::vector<std::string> args{"/usr/bin/env", "MERGEBOX_TEST_FILE_FAULT=slow-read:update/meta/dbver.pinfo",
                                      "MERGEBOX_TEST_FILE_FAULT_MS=3000"};
        const std::vector<std::string> program = device.Args(mode);
        args.insert(args.end(), program.begin(), program.end());
        args.insert(args.end(), {"--card", "\\card"});
        CHILD child(args, device.Scratch("early.out"), device.Scratch("early.err"));
        ASSERT_TRUE(child.WaitForOutput("file fault: a read of", true)) << "the check never read the medium";
        std::filesystem::remove_all(device.Path("card"));
        const RUN_RESULT run = child.Wait();
        EXPECT_EQ(run.exitCode, 11u) << run.out << run.err;
        EXPECT_NE(run.out.find("result: 11\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("Storage media not found."), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Update package is invalid."), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("progress: 100%"), std::string::npos) << run.out;
        const std::string log = device.LastRunLog();
        EXPECT_NE(log.find("USB removed before completion"), std::string::npos) << log;
        device.ExpectDeviceFilesWhole();
        EXPECT_TRUE(device.TempLeftovers().empty());
    }
}

// The update's medium goes as the copy writes its first file, and the
// copy's reads from it fail: the pass ends before any removal is seen (the
// storage cards' watcher does not run), and the run still ends with
// "Storage media not found.", whether the step was named or the UI ran it.
TEST(HeadlessRunTest, ACopyReadFailingOnAMediumThatIsGoneEndsWithMediaNotFound) {
    for (const char* mode : {"update", "auto"}) {
        SCOPED_TRACE(mode);
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        std::vector<std::string> args{"/usr/bin/env", "MERGEBOX_TEST_FILE_FAULT=vanish:_temp",
                                      "MERGEBOX_TEST_VANISH=" + device.Path("card"), "MERGEBOX_TEST_NO_MEDIA_WATCH=1"};
        const std::vector<std::string> program = device.Args(mode);
        args.insert(args.end(), program.begin(), program.end());
        args.insert(args.end(), {"--card", "\\card"});
        CHILD child(args, device.Scratch("gone.out"), device.Scratch("gone.err"));
        const RUN_RESULT run = child.Wait();
        ASSERT_NE(run.err.find("file fault: the medium is gone"), std::string::npos) << run.err;
        EXPECT_EQ(run.exitCode, 11u) << run.out << run.err;
        EXPECT_NE(run.out.find("result: 11\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("Storage media not found."), std::string::npos) << run.err;
        const std::string log = device.LastRunLog();
        EXPECT_NE(log.find("USB removed before completion"), std::string::npos) << log;
        EXPECT_EQ(log.find("device removed: type 3"), std::string::npos) << "no removal was seen";
        device.ExpectDeviceFilesWhole();
        EXPECT_TRUE(device.TempLeftovers().empty());
    }
}

// The video drivers of the windowed runs: SDL's offscreen driver, and the
// desktop of $DISPLAY when the tests run on one.
std::vector<std::string> VideoDrivers() {
    std::vector<std::string> drivers{"offscreen"};
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != 0) drivers.push_back("x11");
    return drivers;
}

// What a run that crashed, aborted or broke a sanitizer's rule leaves on its
// error stream.
void ExpectCleanEnd(const RUN_RESULT& run) {
    for (const char* report : {"Sanitizer", "runtime error:", "corrupted", "double free", "Aborted"}) {
        EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    }
}

// Windowed updates of one device, in a row and several rounds: the window
// closed as the program starts, closed during the copy pass (the faulty
// program holds the copy's first write and posts the close at SIGUSR1, as
// the display does for the desktop's close button), a SIGTERM during the
// copy pass (which ends the process from the signal thread while the main
// thread waits for the held write), and a run left to finish. Every run
// ends with its status, cleanly, with whole files; a close leaves no
// "_temp". The display thread ends before the process does on each path.
TEST(WindowedRunTest, ClosesAtStartUpAndDuringTheCopyEndWithTwentyAndTheNextRunFinishes) {
    enum CLOSE { AT_STARTUP, DURING_COPY, SIGTERM_DURING_COPY, NONE };
    struct Case {
        CLOSE close;
        const char* name;
        uint32_t status;
    };
    const Case cases[] = {
        {AT_STARTUP, "startup", 20}, {DURING_COPY, "copy", 20}, {SIGTERM_DURING_COPY, "sigterm", 1}, {NONE, "finished", 0}};
    constexpr int ROUNDS = 3;
    for (const std::string& driver : VideoDrivers()) {
        SCOPED_TRACE(driver);
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        for (int round = 0; round < ROUNDS; ++round) {
            for (const Case& c : cases) {
                const std::string name = driver + "-" + c.name + "-" + std::to_string(round);
                SCOPED_TRACE(name);
                std::vector<std::string> settings;
                if (c.close == AT_STARTUP) settings = {"MERGEBOX_TEST_CLOSE_AT_STARTUP=1"};
                if (c.close == DURING_COPY || c.close == SIGTERM_DURING_COPY) {
                    settings = {"MERGEBOX_TEST_CLOSE_ON_SIGUSR1=1", HOLD_IN_COPY_PASS, "MERGEBOX_TEST_FILE_FAULT_MS=1000"};
                }
                std::unique_ptr<CHILD> child(device.StartWindowed("update", driver, settings, name));
                if (c.close == DURING_COPY || c.close == SIGTERM_DURING_COPY) {
                    ASSERT_TRUE(child->WaitForOutput("file fault: a write of", true)) << "the copy pass never began";
                    child->Signal(c.close == DURING_COPY ? "USR1" : "TERM");
                }
                const RUN_RESULT run = child->Wait();
                EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
                ExpectCleanEnd(run);
                switch (c.close) {
                    case DURING_COPY:
                        EXPECT_NE(run.err.find("window close: posted"), std::string::npos) << run.err;
                        EXPECT_NE(run.out.find("result: 20\n"), std::string::npos) << run.out;
                        EXPECT_NE(run.err.find("The update did not complete."), std::string::npos) << run.err;
                        break;
                    case AT_STARTUP:
                        // Before the step began no result line comes; once
                        // it began, the step's.
                        if (run.out.find("result: ") != std::string::npos) {
                            EXPECT_NE(run.out.find("result: 20\n"), std::string::npos) << run.out;
                        }
                        break;
                    case SIGTERM_DURING_COPY:
                        EXPECT_NE(run.out.find("result: 1\n"), std::string::npos) << run.out;
                        break;
                    case NONE:
                        EXPECT_NE(run.out.find("result: 0\n"), std::string::npos) << run.out;
                        break;
                }
                // An end at once may leave its "_temp"; the next run removes it.
                if (c.close != SIGTERM_DURING_COPY) {
                    EXPECT_TRUE(device.TempLeftovers().empty());
                }
                device.ExpectDeviceFilesWhole();
            }
        }
    }
}

// The effect server's muting client has no channel model to follow: nothing
// publishes "sound.effects_muted", and the playback manager says so once.
constexpr const char* NO_EFFECTS_CHANNEL_MODEL =
    "EXTERNAL_PLAYBACK_MANAGER did not find model: sound.effects_muted";

// The lines of a log at levels 0 to 2 ("-", "error", "warning"), without the
// logger's own start and stop banners and the playback manager's note above.
std::vector<std::string> ProblemLines(const std::string& log) {
    std::vector<std::string> problems;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '[') continue;
        std::istringstream prefix(line.substr(1));
        std::string time, channel, level;
        prefix >> time >> channel >> level;
        if (level != "-" && level != "error" && level != "warning") continue;
        if (channel == "DEBUG_LOGGER" && (line.find("- Log Started -") != std::string::npos ||
                                          line.find("- Log Stopped -") != std::string::npos)) {
            continue;
        }
        if (line.find(NO_EFFECTS_CHANNEL_MODEL) != std::string::npos) continue;
        problems.push_back(line);
    }
    return problems;
}

// A successful run on the sample device (every channel at level 5) logs no
// problem, and each step of it once.
TEST(HeadlessRunTest, ASuccessfulRunLogsNoErrorOrWarningAndEachStepOnce) {
    for (const char* mode : {"update", "store-status"}) {
        SCOPED_TRACE(mode);
        SAMPLE_DEVICE device({"--mode", mode});
        const RUN_RESULT run = device.Run(mode);
        ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        ASSERT_NE(log.find("- Log Stopped -"), std::string::npos) << log;
        EXPECT_EQ(ProblemLines(log), std::vector<std::string>()) << log;
        EXPECT_EQ(CountOf(log, "Repository is almost done, killing singletons..."), 1u) << log;
        for (const RECORD& gone : device.Records("delete")) {
            std::string path = "\\" + gone.fields[0];
            std::replace(path.begin(), path.end(), '/', '\\');
            EXPECT_EQ(CountOf(log, "Delete job: " + path + "\n"), std::string(mode) == "update" ? 1u : 0u)
                << path << "\n" << log;
        }
    }
}

// A windowed run keeps its saved state in the writable folder's "userdata",
// where the next start reads it: only the first start finds the program's
// version changed, and nothing is lost on the way.
TEST(WindowedRunTest, SavedStateIsWrittenAndReadBackByTheNextStart) {
    SAMPLE_DEVICE device({"--mode", "store-status"});
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const RUN_RESULT run = device.RunWith({"store-status"}, "saved" + std::to_string(start), true);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        EXPECT_EQ(log.find("oVU verion changed") != std::string::npos, start == 0) << log;
        EXPECT_EQ(log.find("LAZY_WRITER"), std::string::npos) << log;
        EXPECT_TRUE(Exists(device.State() + "/userdata/OVU_VERSION.sav"));
    }
}

// The preload files live in the writable folder's "cache": a folder left
// by another version is wiped at start, the archives' listings are written
// anew and serve the next run.
TEST(HeadlessRunTest, StalePreloadFilesAreWipedAndFreshOnesServeTheNextRun) {
    SAMPLE_DEVICE device({});
    const std::string folder = device.State() + "/cache/preloads";
    std::filesystem::create_directories(folder);
    testing_support::WriteFile(folder + "/preloadmgr.prl", std::string("\x01\x00\x00\x00", 4) + std::string(16, 'x'));
    testing_support::WriteFile(folder + "/stale_item.prl", std::string("\x01\x00\x00\x00", 4) + std::string(40, 'y'));

    const RUN_RESULT first = device.Run("update");
    ASSERT_EQ(first.exitCode, 0u) << first.out << first.err;
    const std::string firstLog = device.LastRunLog();
    EXPECT_NE(firstLog.find("Preload file version mismatch: 'preloads/preloadmgr.prl' (00000001 - "), std::string::npos)
        << firstLog;
    EXPECT_FALSE(Exists(folder + "/stale_item.prl"));
    const std::string stamp = ReadFile(folder + "/preloadmgr.prl");
    ASSERT_EQ(stamp.size(), 20u);
    EXPECT_NE(Le32(stamp, 0), 1u) << "the stamp of this version";
    std::vector<std::string> files;
    ListFiles(folder, "", &files);
    const auto isListing = [](const std::string& name) { return name.rfind("zip_dir_info_", 0) == 0; };
    const size_t listings = size_t(std::count_if(files.begin(), files.end(), isListing));
    EXPECT_GT(listings, 0u) << "the archives' listings are kept";

    const RUN_RESULT second = device.Run("update");
    ASSERT_EQ(second.exitCode, 0u) << second.out << second.err;
    const std::string secondLog = device.LastRunLog();
    EXPECT_EQ(secondLog.find("Preload file "), std::string::npos) << "every preload file served\n" << secondLog;
    EXPECT_EQ(ReadFile(folder + "/preloadmgr.prl"), stamp);
}

// The progress lines of a run of the mode auto rise to their last value.
void ExpectRisingProgress(const std::string& out, int last) {
    const std::vector<int> percents = ProgressOf(out);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << out;
    if (last < 0) {
        EXPECT_TRUE(percents.empty()) << out;
    } else {
        ASSERT_FALSE(percents.empty()) << out;
        EXPECT_EQ(percents.back(), last) << out;
    }
}

// The mode auto runs what the medium holds, as the UI does: the skin's
// decision picks the step, and the skin cleans the medium after it.
TEST(HeadlessRunTest, AutoRunsWhatTheMediumHoldsAndTheSkinCleansTheMedium) {
    const auto updated = [](const SAMPLE_DEVICE& device) {
        ASSERT_FALSE(device.Records("copy").empty());
        for (const RECORD& copy : device.Records("copy")) {
            EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[2]) << copy.fields[0];
        }
        for (const RECORD& gone : device.Records("delete")) EXPECT_FALSE(Exists(device.Path(gone.fields[0])));
        for (const RECORD& shadow : device.Records("shadow")) {
            EXPECT_EQ(device.Md5Of(shadow.fields[0]), shadow.fields[1]) << shadow.fields[0];
        }
        EXPECT_TRUE(device.TempLeftovers().empty());
        // A successful update that is not static takes its folder along,
        // never the medium folder.
        EXPECT_TRUE(Exists(device.Path("card")));
        EXPECT_FALSE(Exists(device.Path("card/update")));
    };
    const auto statusStored = [](const SAMPLE_DEVICE& device) {
        const std::string status = ReadFile(device.Path("card/update/device_status.ini"));
        EXPECT_TRUE(IsDeviceStatusText(status)) << status;
        const std::vector<RECORD> checksum = device.Records("device_checksum");
        ASSERT_EQ(checksum.size(), 1u);
        EXPECT_EQ(ReadFile(device.Path("card/update/meta/device_checksum.md5")), checksum[0].fields[0]);
        // Of what was on the medium only the update checksum goes.
        EXPECT_FALSE(Exists(device.Path("card/update/meta/update_checksum.md5")));
        for (const RECORD& kept : device.Records("medium_keep")) {
            EXPECT_EQ(device.Md5Of(kept.fields[0]), kept.fields[1]) << kept.fields[0];
        }
        device.ExpectDeviceUnchanged();
    };
    const auto notMounted = [](const char* logged) {
        return [logged](const SAMPLE_DEVICE& device) {
            const std::string log = device.LastRunLog();
            EXPECT_NE(log.find(logged), std::string::npos) << log;
            EXPECT_EQ(log.find("An update package was mounted"), std::string::npos) << log;
            device.ExpectDeviceUnchanged();
            // A failed update leaves the medium as it was.
            EXPECT_TRUE(Exists(device.Path("card/update/sample.update")));
            EXPECT_TRUE(Exists(device.Path("card/update/meta/update_checksum.md5")));
        };
    };
    const auto nothingDone = [](const SAMPLE_DEVICE& device) {
        EXPECT_FALSE(Exists(device.Path("card/update/device_status.ini")));
        EXPECT_TRUE(Exists(device.Path("card/update/meta/update_checksum.md5")));
        device.ExpectDeviceUnchanged();
    };
    struct Case {
        const char* what;
        std::vector<std::string> options;
        uint32_t exitCode;
        int lastProgress;  // -1: no progress line
        std::function<void(const SAMPLE_DEVICE&)> expect;
        const char* sysSync = "";  // appended to "sys_sync.txt"
    };
    const std::vector<std::string> packed{"--pack", "sample", "--workbench"};
    const auto with = [&packed](const char* fault) {
        std::vector<std::string> options = packed;
        options.insert(options.end(), {"--fault", fault});
        return options;
    };
    const Case cases[] = {
        {"a packed update", packed, 0, 100, updated},
        // The first package holds the new europe.fbl, the second an old one
        // and the voices.
        {"two packages holding one file", with("pack-shared-file"), 0, 100, updated},
        {"a store-status medium", {"--mode", "store-status"}, 0, 100, statusStored},
        {"a medium without update folder", {"--fault", "no-update-folder"}, 0, 100, statusStored},
        {"nothing to do where no status is stored", {"--mode", "store-status"}, 5, -1, nothingDone,
         "[generic_mergebox]\nno_fingerprint_generation = 1\n"},
        {"a side file of 33 bytes", with("pack-md5-size"), 7, -1,
         notMounted("HasValidChecksum, invalid size. File=\\card\\update\\sample.update")},
        {"a side file with another digest", with("pack-md5-digest"), 7, -1,
         notMounted("HasValidChecksum, invalid checksum. File=\\card\\update\\sample.update")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SAMPLE_DEVICE device(c.options);
        if (c.sysSync[0] != 0) device.AppendToSysSync(c.sysSync);
        const RUN_RESULT run = device.Run("auto");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find("result: " + std::to_string(c.exitCode) + "\n"), std::string::npos) << run.out;
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find(c.exitCode == 5 ? "Content error." : "Update package is invalid."), std::string::npos)
                << run.err;
        }
        ExpectRisingProgress(run.out, c.lastProgress);
        c.expect(device);
    }
}

// Without the medium the mode auto waits as the UI does: it says so once
// and goes on when the medium comes; a SIGINT ends the wait with 1.
TEST(HeadlessRunTest, AutoWaitsForTheMediumUntilItComesOrASigintEndsTheWait) {
    SAMPLE_DEVICE device({"--fault", "no-medium"});
    {
        std::unique_ptr<CHILD> child(device.Start("auto", "interrupted"));
        ASSERT_TRUE(child->WaitForOutput("waiting for the update medium\n")) << "the wait never began";
        child->Signal("INT");
        const RUN_RESULT run = child->Wait();
        EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
        EXPECT_EQ(run.out, "waiting for the update medium\nresult: 1\n");
        EXPECT_FALSE(Exists(device.Path("card")));
        device.ExpectDeviceUnchanged();
    }
    std::unique_ptr<CHILD> child(device.Start("auto", "waited"));
    ASSERT_TRUE(child->WaitForOutput("waiting for the update medium\n")) << "the wait never began";
    std::filesystem::create_directories(device.Path("card"));
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(CountOf(run.out, "waiting for the update medium"), 1u) << run.out;
    const std::string status = ReadFile(device.Path("card/update/device_status.ini"));
    EXPECT_TRUE(IsDeviceStatusText(status)) << status;
    device.ExpectDeviceUnchanged();
}

namespace links_and_locked_files {

namespace fs = std::filesystem;

// Every file below a host folder with its content.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A link met where the program writes is never written through: each case
// in a fresh sample device, with a folder outside it that must not change.
TEST(HeadlessRunTest, LinksOnTheDeviceOrInTheWritableFolderAreNeverWrittenThrough) {
    struct Case {
        const char* what;
        const char* mode;
        // Puts the link in place; `outside` is the outside folder.
        std::function<void(const SAMPLE_DEVICE&, const std::string& outside)> link;
        uint32_t exitCode;
        std::vector<std::string> logged;  // in the device's log
        const char* said;                 // on the error stream
        bool windowed = false;            // run in a window (SDL's offscreen driver)
    };
    const auto linkTheLockFile = [](const SAMPLE_DEVICE& device, const std::string& outside) {
        fs::create_directories(device.State());
        fs::permissions(device.State(), fs::perms::owner_all);
        fs::create_symlink(outside + "/victim", device.State() + "/Mergebox.lock");
    };
    const Case cases[] = {
        {"a _temp link to an outside file", "update",
         [](const SAMPLE_DEVICE& device, const std::string& outside) {
             fs::create_symlink(outside + "/victim", device.Path("storage/content/maps/europe.fbl_temp"));
         },
         0, {"Deleted leftover temporary file <\\storage\\content\\maps\\europe.fbl_temp>"}, ""},
        {"a device folder linked outside", "update",
         [](const SAMPLE_DEVICE& device, const std::string& outside) {
             fs::rename(device.Path("storage/content/voices"), outside + "/voices");
             fs::create_symlink(outside + "/voices", device.Path("storage/content/voices"));
         },
         1, {"a symbolic link lies on its way", "Target file : FILE_OPEN_FAILED", "status=209"}, ""},
        {"userdata linked outside", "store-status",
         [](const SAMPLE_DEVICE& device, const std::string& outside) {
             fs::create_directories(outside + "/userdata");
             fs::create_directories(device.State());
             fs::permissions(device.State(), fs::perms::owner_all);
             fs::create_symlink(outside + "/userdata", device.State() + "/userdata");
         },
         0, {"OS::OpenFile refused", "a symbolic link lies on its way", "cannot save OVU_VERSION.sav"}, ""},
        {"a link as the lock file", "update",
         linkTheLockFile,
         22, {}, "is a symbolic link: refused"},
        {"a link as the lock file of a windowed run", "update",
         linkTheLockFile,
         22, {}, "is a symbolic link: refused", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir outside;
        testing_support::WriteFile(outside.file("victim"), "outside the device");
        SAMPLE_DEVICE device({"--mode", c.mode});
        c.link(device, outside.path());
        const auto before = Snapshot(outside.path());
        const RUN_RESULT run = c.windowed ? std::unique_ptr<CHILD>(device.StartWindowed(c.mode, "offscreen", {}, "linked"))->Wait()
                                          : device.Run(c.mode);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(Snapshot(outside.path()), before);
        for (const std::string& line : c.logged) {
            EXPECT_NE(device.Log().find(line), std::string::npos) << line << "\n" << device.Log();
        }
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_TRUE(device.TempLeftovers().empty());
        // Whatever was replaced is a plain file of the device.
        for (const RECORD& copy : device.Records("copy")) {
            EXPECT_FALSE(fs::is_symlink(device.Path(copy.fields[0]))) << copy.fields[0];
        }
    }
}

// A content file that cannot be replaced: the run fails with 1, the file
// and its ".md5" both keep their old content, no copy stays behind. Through
// the fault hook everywhere, and with a real immutable file where the test
// may mark one.
TEST(HeadlessRunTest, AFileThatCannotBeReplacedKeepsItsContentAndMd5AndLeavesNoTemp) {
    const std::string content = "storage/content/maps/europe.fbl";
    auto expectBothOld = [&content](const SAMPLE_DEVICE& device, const RUN_RESULT& run) {
        EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
        for (const RECORD& copy : device.Records("copy")) {
            if (copy.fields[0] == content || copy.fields[0] == content + ".md5") {
                EXPECT_EQ(device.Md5Of(copy.fields[0]), copy.fields[1]) << copy.fields[0];
            }
        }
        EXPECT_TRUE(device.TempLeftovers().empty());
        EXPECT_NE(device.Log().find("Job rename, Target file"), std::string::npos) << device.Log();
    };
    {
        SCOPED_TRACE("a rename that the file layer refuses");
        SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
        std::unique_ptr<CHILD> child(device.StartWithEnvironment("update", "MERGEBOX_TEST_FILE_FAULT=no-rename:" + content));
        expectBothOld(device, child->Wait());
    }
    SAMPLE_DEVICE device({});
    if (!platform_test::RunsAsSuperUser() || !platform_test::SetImmutable(device.Path(content), true)) {
        GTEST_SKIP() << "an immutable file needs root on a file system with the mark (chattr +i)";
    }
    const RUN_RESULT run = device.Run("update");
    platform_test::SetImmutable(device.Path(content), false);
    expectBothOld(device, run);
}

}  // namespace links_and_locked_files

}  // namespace

// A headless run builds the sound graph on the null device; with
// "log_audio" its output goes to "ovu_sound.wav" in the program's folder,
// whose header the shut-down completes.
TEST(HeadlessRunTest, TheSoundGraphRunsOnTheNullDeviceAndLeavesAValidLogOfItsOutput) {
    SAMPLE_DEVICE device({});
    device.AppendToSysSync("[sound]\nlog_audio = 1\n");
    const RUN_RESULT run = device.Run("update");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_EQ(CountOf(log, "Speaker is using WAVEOUT_DEVICE_CREATOR_NULL."), 1u) << log;
    // The volume channels are read at Startup beside the graph.
    EXPECT_EQ(CountOf(log, "VOLUME_MANAGER: loaded \"volume_channels\""), 1u) << log;
    EXPECT_EQ(CountOf(log, NO_EFFECTS_CHANNEL_MODEL), 1u) << log;
    EXPECT_EQ(ProblemLines(log), std::vector<std::string>()) << log;

    const std::string wav = ReadFile(device.Path("mergebox/ovu_sound.wav"));
    ASSERT_GE(wav.size(), 44u);
    auto word = [&wav](size_t at, size_t width) {
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint32_t(uint8_t(wav[at + i])) << (8 * i);
        return value;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(word(4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(word(20, 2), 1u);      // PCM
    EXPECT_EQ(word(22, 2), 1u);      // mono
    EXPECT_EQ(word(24, 4), 22050u);  // the "medium" profile
    EXPECT_EQ(word(34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(word(40, 4), wav.size() - 44);
}

namespace {

// The skin's UI file at work in screenshot runs of the program: each case
// is a sample device whose skin's "ui" folder holds a fixture folder's
// files, and its runs one after the other (keys or a theme change set in
// the fault program's environment), each checked on its log and the
// picture of its first frame.
using ui_test::KeysAtRunning;
using ui_test::UI_RUN;
using UI_STEP = ui_test::UI_RUN_STEP<UI_DEVICE>;

struct SKIN_UI_CASE {
    const char* name;      // the test's
    const char* fixture;   // the folder that becomes the skin's "ui" folder
    const char* exe;
    // Puts further files and settings on the device before the first run.
    std::function<void(UI_DEVICE&)> prepare;
    std::vector<UI_STEP> runs;
};

// The lines of the log that start with one of the prefixes, from the
// prefix on, in the order the run logged them.
std::vector<std::string> LinesFrom(const std::string& log, const std::vector<std::string>& prefixes) {
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);) {
        for (const std::string& prefix : prefixes) {
            const size_t at = line.find(prefix);
            if (at != std::string::npos) lines.push_back(line.substr(at));
        }
    }
    return lines;
}

std::vector<SKIN_UI_CASE> SkinUiCases() {
    std::vector<SKIN_UI_CASE> cases;

    // The UI loads, the first state shows its layers, and the screenshot
    // holds the solid layer's green over the whole display, with the
    // caption's text drawn over it (the front layer's higher Z keeps it
    // above the solid layer: layers of equal Z stack in memory order).
    cases.push_back({"TheFirstStateOfTheSkinsUiFileShowsInTheScreenshot", "ui/first_state", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_NE(run.log.find("kvuiscreen loading finished"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("Switch state to main"), std::string::npos) << run.log;
        // The screen's "ui" node goes at the end; nothing looks for it after.
        EXPECT_EQ(run.log.find("Model not Found"), std::string::npos) << run.log;
        for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {400, 240}, {799, 479}}) {
            EXPECT_EQ(run.shot.Pixel(x, y), GREEN) << x << "," << y;
        }
        // The caption shows the variable it is bound to: its glyphs change
        // pixels inside the front layer's box, and none outside it.
        int32_t inked = 0;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 800; ++x) {
                if (run.shot.Pixel(x, y) == GREEN) continue;
                EXPECT_TRUE(x >= 100 && x < 300 && y >= 50 && y < 90) << "ink outside the caption at " << x << "," << y;
                ++inked;
            }
        }
        EXPECT_GT(inked, 40);
    }}}});

    // With the skin's "debug" settings on, the first state shows the debug
    // layer over its own: the red background (alpha 20 of 32 over the green
    // layer) fills the layer's width at (20, 30) for two lines of 12 pixels
    // plus 2, the lines' white glyphs are on it, and the rest of the screen
    // is the state's green.
    cases.push_back({"TheDebugLayerOfTheSkinsSettingsShowsOverTheFirstState", "ui/debug_layer", MERGEBOX_EXE,
                     [](UI_DEVICE& device) {
                         device.AddThemeFile("skincfg.ini",
                                             ReadFile(testing_support::FixturePath("ui/debug_layer/skincfg.ini")));
                     },
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_NE(run.log.find("Switch state to main"), std::string::npos) << run.log;
        int32_t tinted = 0;
        int32_t white = 0;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 800; ++x) {
                const RGB p = run.shot.Pixel(x, y);
                const bool inside = x >= 20 && x < 320 && y >= 30 && y < 30 + 2 * 12 + 2;
                if (!inside) {
                    if (p != GREEN) {
                        ADD_FAILURE() << "not the state's green at " << x << "," << y;
                        return;
                    }
                    continue;
                }
                if (p[0] > 120 && p[1] < 140 && p[2] < 40) ++tinted;
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
            }
        }
        EXPECT_GT(tinted, 300 * 26 / 2) << "the background covers the lines' box";
        EXPECT_GT(white, 40) << "the lines are drawn";
    }}}});

    // A PIXEL layer in the running program: the state's script grabs the
    // green screen, saves the picture inside the program's folder (a name
    // leaving it is refused with 3), turns the back layer blue and plays a
    // fade; the effect deletes its pictures when it ends (SAVE_BMP answers
    // 1), and the screenshot shows the new, blue screen.
    cases.push_back({"AnEffectLayerGrabsSavesAndPlaysItsEffectInTheProgram", "ui/effect_layer", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE& device) {
        for (const char* line : {"fx before: 0", "fx escape: 3", "fx after: 1", "fx ran: true nil"}) {
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
        }
        EXPECT_FALSE(std::filesystem::exists(device.Device().Path("escape.bmp")));
        auto allOneColour = [](const ui_test::SCREENSHOT& picture, const RGB& colour) {
            return picture.Whole() &&
                   picture.Inked(0, 0, SCREENSHOT::WIDTH, SCREENSHOT::HEIGHT, colour) == 0;
        };
        EXPECT_TRUE(allOneColour(SCREENSHOT(ReadFile(device.Device().Path("mergebox/before.bmp"))), GREEN))
            << "the grabbed green screen";
        EXPECT_TRUE(allOneColour(run.shot, RGB{0, 0, 255})) << "the new screen after the effect";
    }}}});

    // Style rules reach the elements the UI file builds: the caption's class
    // rule, overridden by the rule of the "landscape" media block that the
    // 800 x 480 display satisfies, draws its glyphs in blue (RGB565 31) on
    // the black layer; the base rule's red and the portrait block's green
    // show nowhere.
    cases.push_back({"TheCaptionTakesTheColourOfItsMediaRule", "ui/media_style", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        int32_t inked = 0;
        uint8_t deepestBlue = 0;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 800; ++x) {
                const RGB p = run.shot.Pixel(x, y);
                const uint8_t r = p[0], g = p[1], b = p[2];
                if (b == 0 && g == 0 && r == 0) continue;
                ++inked;
                deepestBlue = std::max(deepestBlue, b);
                if (g != 0 || r != 0) {
                    ADD_FAILURE() << "not the landscape rule's blue at " << x << "," << y << ": " << int(r) << " "
                                  << int(g) << " " << int(b);
                    return;
                }
            }
        }
        EXPECT_GT(inked, 40);
        EXPECT_GT(deepestBlue, 200);
    }}}});

    // A theme change restyles the UI that is already shown: the caption's
    // media block holds only while the theme's folder name ("interface"
    // "theme", empty for the default theme) has the five letters of
    // "night" (a wide text never equals a narrow literal). Without a change
    // the caption keeps the base rule's red; when the theme turns to
    // "night" once the first state shows, the screen applies the sheets
    // again and the block's blue reaches the caption before the first
    // frame is shot.
    for (const bool night : {false, true}) {
        cases.push_back(
            {night ? "AThemeChangeRestylesTheCaptionWithTheThemesMediaBlock"
                   : "WithoutAThemeChangeTheCaptionKeepsItsBaseRule",
             "ui/theme_style", MERGEBOX_FAULTY_EXE,
             [](UI_DEVICE& device) { device.Device().AppendToSysSync("[interface]\nbuiltin_themes = night\n"); },
             {{{std::string("MERGEBOX_TEST_THEME_AT_RUNNING=") + (night ? "night" : "")},
               [night](const UI_RUN& run, UI_DEVICE&) {
                   EXPECT_EQ(run.log.find("Change theme to: night  FINISHED") != std::string::npos, night) << run.log;
                   const CAPTION_INK ink = InkOf(run.shot);
                   EXPECT_GT(ink.inked, 40);
                   EXPECT_EQ(ink.mixed, 0);
                   if (night) {
                       EXPECT_GT(ink.blue, 200);
                       EXPECT_EQ(ink.red, 0);
                   } else {
                       EXPECT_GT(ink.red, 200);
                       EXPECT_EQ(ink.blue, 0);
                   }
               }}}});
    }

    // The skin's UI file shows a SPRITE whose bitmap loads by name from the
    // theme folder and a VSPRITE drawing a vector file of the theme folder
    // turned a quarter: the red bitmap and the blue bar are in the
    // screenshot at their elements' places.
    cases.push_back({"TheSpritesOfTheSkinsUiFileAreDrawnInTheScreenshot", "ui/sprite", MERGEBOX_EXE,
                     [](UI_DEVICE& device) {
                         device.AddThemeFile("needle.vec", ReadFile(testing_support::FixturePath("ui/sprite/needle.vec")));
                         device.AddThemeFile("arrow.bmp", SolidBmp(40, 20, 255, 0, 0));
                     },
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_NE(run.log.find("Switch state to main"), std::string::npos) << run.log;
        // The bitmap: 40 x 20 at the layer's (100, 50) plus the element's (10, 20).
        int32_t red = 0;
        int32_t redOutside = 0;
        // The bar: blue pixels inside the vector sprite's 40 x 40 box at (200, 70).
        int32_t blueLeft = 800, blueRight = -1, blueTop = 480, blueBottom = -1;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 800; ++x) {
                const RGB p = run.shot.Pixel(x, y);
                if (p == RED) {
                    const bool inside = x >= 110 && x < 150 && y >= 70 && y < 90;
                    ++(inside ? red : redOutside);
                }
                if (p[2] > 200 && p[0] < 40 && p[1] < 80) {
                    EXPECT_TRUE(x >= 200 && x < 240 && y >= 70 && y < 110) << "blue at " << x << "," << y;
                    blueLeft = std::min<int32_t>(blueLeft, int32_t(x));
                    blueRight = std::max<int32_t>(blueRight, int32_t(x));
                    blueTop = std::min<int32_t>(blueTop, int32_t(y));
                    blueBottom = std::max<int32_t>(blueBottom, int32_t(y));
                }
            }
        }
        EXPECT_EQ(red, 40 * 20);
        EXPECT_EQ(redOutside, 0);
        ASSERT_GE(blueRight, 0) << "the vector sprite drew nothing\n" << run.log;
        EXPECT_GT(blueRight - blueLeft, 2 * (blueBottom - blueTop)) << "the bar lies after a quarter turn";
    }}}});

    // Keys from the main window reach the focused element: the skin's UI
    // file has two focusable buttons, the first state gives the second the
    // focus and LEFT follows its link to the first, before the first frame
    // is shot. The focus is shown on, and followed by links, as the section
    // "screen" says.
    const auto focusMoves = [](const char* keys, std::vector<std::string> focus) {
        return UI_STEP{{KeysAtRunning(keys)}, [keys, focus](const UI_RUN& run, UI_DEVICE&) {
                           SCOPED_TRACE(keys);
                           EXPECT_EQ(LoggedAfter(run.log, "focus on "), focus) << run.log;
                           EXPECT_NE(run.log.find("Screenshot written to"), std::string::npos);
                       }};
    };
    cases.push_back({"AKeyOnTheMainWindowMovesTheFocusOfTheSkinsUi", "ui/focus_keys", MERGEBOX_FAULTY_EXE,
                     [](UI_DEVICE& device) {
                         device.Device().AppendToSysSync(
                             "[screen]\nfocus_visible = 1\nfocus_type = color\nfocus_followlinks = 1\n");
                     },
                     {focusMoves("", {"two"}),
                      focusMoves("0x25", {"two", "one"}),   // VK_LEFT
                      focusMoves("0x27", {"two"})}});       // RIGHT: no link, no search strategy yet

    // A key binding of the skin's UI runs its handlers: the first state
    // binds ESC and installs a key handler, then sends ESC down and up
    // through "_simulate_rawkey"; a key pressed on the main window runs the
    // same handlers before the first frame is shot.
    const std::vector<std::string> pressAndRelease = {"key handler: 1 ESC", "key binding: ESC down",
                                                      "key handler: 2 ESC", "key binding: ESC up"};
    std::vector<std::string> simulated = pressAndRelease;
    simulated.push_back("key binding: simulated true");
    std::vector<std::string> twice = simulated;
    twice.insert(twice.end(), pressAndRelease.begin(), pressAndRelease.end());
    const auto bindingRuns = [](const char* keys, std::vector<std::string> logged) {
        return UI_STEP{{KeysAtRunning(keys)}, [keys, logged](const UI_RUN& run, UI_DEVICE&) {
                           SCOPED_TRACE(keys);
                           EXPECT_EQ(LinesFrom(run.log, {"key handler: ", "key binding: "}), logged) << run.log;
                           EXPECT_NE(run.log.find("Screenshot written to"), std::string::npos);
                       }};
    };
    cases.push_back({"AKeyBindingOfTheSkinsUiRunsForSimulatedAndMainWindowKeys", "ui/key_binding",
                     MERGEBOX_FAULTY_EXE, nullptr,
                     {bindingRuns("", simulated),
                      bindingRuns("0x1B", twice),         // VK_ESCAPE
                      bindingRuns("0x28", simulated)}});  // VK_DOWN is not bound

    // The skin's UI file imports mark-up, a script and a style sheet, skips
    // an optional file that is not there and a file that imports itself,
    // and keeps only the taken branch of its conditional sections: the
    // layers the imported file defines show, with the colour that the
    // taken branch's `modify` gave the back layer.
    cases.push_back({"TheSkinsUiFileReadsItsImportsAndConditionalSections", "ui/includes", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_NE(run.log.find("kvuiscreen loading finished"), std::string::npos) << run.log;
        // The imported script's function reads what the mark-up and the
        // style sheet's parameters left.
        EXPECT_EQ(LoggedAfter(run.log, "includes: "), std::vector<std::string>{"branch=if parts=parts sheet=5"})
            << run.log;
        EXPECT_NE(run.log.find("Parser error '8' reading 'Recursive import'"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("Parser failed to open \"ovu\\800_480\\ui/absent.ui\""), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("Failed to open file"), std::string::npos) << run.log;
        for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {400, 240}, {799, 479}}) {
            EXPECT_EQ(run.shot.Pixel(x, y), GREEN) << x << "," << y;
        }
        // The imported front layer's caption.
        EXPECT_GT(run.shot.Inked(100, 50, 200, 40, GREEN), 40);
        EXPECT_EQ(run.shot.Inked(0, 100, 800, 380, GREEN), 0);
    }}}});

    // Texts formatted by the UI's expressions: a caption bound to sprintf
    // shows exactly what the same text written out shows, and the script's
    // evaluations of sprintf, format and the unit built-ins give their
    // texts.
    cases.push_back({"ACaptionBoundToSprintfShowsTheFormattedText", "ui/formatting", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        // sprintf("%03d", 7) at (0, 0), "007" at (400, 0), "7" at (0, 200).
        EXPECT_GT(run.shot.Inked(0, 0, 200, 40, GREEN), 20);
        EXPECT_EQ(run.shot.Box(0, 0, 200, 40), run.shot.Box(400, 0, 200, 40));
        EXPECT_NE(run.shot.Box(0, 0, 200, 40), run.shot.Box(0, 200, 200, 40));
        const std::vector<std::string> expected{
            "sprintf(\"%-4d|%+d|% d|%x|%#X\", 7, 5, 5, 255, 255) => 7   |+5| 5|ff|0XFF",
            "sprintf(\"%3$s %1$s\", \"a\", \"b\", \"c\") => c a",
            "sprintf(\"%*d|%*d|%c|%s|[%5s]|50%%\", 3, 7, -3, 7, 65, 42, undef) =>   7|7  |A|42|[]|50%",
            "sprintf(\"%d\", qword(5000000000)) => 5000000000",
            "len(sprintf(\"%99999999d\", 1)) => 4096",
            "sprintf(\"%{time}\") => {time}",
            "format(\"%{distance:0:1}\", 1500) => 1500 m",
            "format(\"%{nosuch}|\") => |",
            "format_distance(1500, \"%d%u\", 0, 1) => 1500 m",
            "convert_unit(\"distance\", 1000, 2) => 3281",
            "convert_unit(\"mass\", 500, 1) => 492",
        };
        EXPECT_EQ(LoggedAfter(run.log, "format: "), expected) << run.log;
    }}}});

    // UI variables bound to models through viewers: a combined text, a
    // negated bool model and a text model give the models' values, follow
    // their changes, and a caption bound to the combined text shows its
    // last value.
    cases.push_back({"UiVariablesFollowTheirModelsAndShowInACaption", "ui/variables", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_EQ(LoggedAfter(run.log, "variables: "), (std::vector<std::string>{"Total: 3|0|one", "Total: 4|1|two"}))
            << run.log;
        // The bound caption at (0, 0), "Total: 4" written out at (400, 0).
        EXPECT_GT(run.shot.Inked(0, 0, 200, 40, GREEN), 40);
        EXPECT_EQ(run.shot.Box(0, 0, 200, 40), run.shot.Box(400, 0, 200, 40));
    }}}});

    // Typed values written as text in the UI file: a user list that a VAR
    // declares takes its column defaults and rows from text ("0x1F" an int,
    // "bool:1" a typed cell, "-1" a 64-bit number), variables bound to its
    // cells read them, and its rows file writes every cell back in its text
    // form, which the next run reads into a second list.
    const auto typedRun = [](const char* expected) {
        return UI_STEP{{}, [expected](const UI_RUN& run, UI_DEVICE& device) {
                           EXPECT_EQ(LoggedAfter(run.log, "typed: "), std::vector<std::string>{expected}) << run.log;
                           // UTF-16 with its byte-order mark.
                           const std::string text = "Ann;7;bool:1;1500;18446744073709551615\r\nanon;31;wstr:;0;0\r\n";
                           std::string wide("\xFF\xFE", 2);
                           for (char c : text) wide += std::string{c, '\0'};
                           EXPECT_EQ(ReadFile(device.Device().State() + "/userdata/userlists/people"), wide);
                       }};
    };
    cases.push_back({"TypedValuesFromTheUiFilesTextReachVariablesAndTheRowsFile", "ui/typed_values", MERGEBOX_EXE,
                     nullptr,
                     {typedRun("size=2 age0=7 age1=31 name1=anon cell0=1 savedSize=0 savedCell=nil"),
                      typedRun("size=2 age0=7 age1=31 name1=anon cell0=1 savedSize=2 savedCell=1")}});

    // A PERMANENT variable keeps its value from one run to the next: the
    // first run saves "persistent_vars" into the saved state, the second
    // reads the value back and counts on from it. Only a run that read the
    // file publishes the table "persistent", whose save the script then
    // forces.
    const auto persistentRun = [](const char* visits, std::vector<std::string> saved) {
        return UI_STEP{{}, [visits, saved](const UI_RUN& run, UI_DEVICE& device) {
                           EXPECT_EQ(LoggedAfter(run.log, "visits: "), std::vector<std::string>{visits}) << run.log;
                           EXPECT_EQ(LoggedAfter(run.log, "saved: "), saved) << run.log;
                           // The store's file: tag 1 with the version 1, then the
                           // table (tag 16, class 0x504454) holding "visits".
                           const std::string file = ReadFile(device.Device().State() + "/userdata/persistent_vars.sav");
                           EXPECT_EQ(file.substr(0, 9), std::string("\x01\x01\x00\x00\x00\x10\x54\x44\x50", 9));
                           EXPECT_NE(file.find("visits"), std::string::npos);
                       }};
    };
    cases.push_back({"APermanentVariableKeepsItsValueForTheNextRun", "ui/persistent", MERGEBOX_EXE, nullptr,
                     {persistentRun("1 published=false", {}), persistentRun("2 published=true", {"1"})}});

    // A skin whose UI file holds a button: the element factory makes it,
    // and its red background and white label (blended into the red) show
    // in the screenshot at its place over the green solid layer.
    cases.push_back({"AButtonOfTheSkinsUiFileShowsInTheScreenshot", "ui/button", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_EQ(run.shot.Rgb(301, 201), 0xFF0000u) << "the button's background";
        EXPECT_EQ(run.shot.Rgb(499, 279), 0xFF0000u);
        EXPECT_EQ(run.shot.Rgb(299, 201), 0x00FF00u) << "the solid layer beside it";
        EXPECT_EQ(run.shot.Rgb(500, 279), 0x00FF00u);
        int32_t label = 0;
        for (uint32_t y = 200; y < 280; ++y) {
            // The white label's glyphs blend into the red: red stays full,
            // green and blue rise together.
            for (uint32_t x = 300; x < 500; ++x) {
                const uint32_t pixel = run.shot.Rgb(x, y);
                label += (pixel >> 16) == 0xFF && ((pixel >> 8) & 0xFF) > 0x40 && (pixel & 0xFF) > 0x40 ? 1 : 0;
            }
        }
        EXPECT_GT(label, 20) << "the label";
    }}}});

    // The skin's UI file has an observer that starts when the file is read:
    // its handler logs, makes a layer that is never shown and tweens the
    // red layer's X from 0 to 400 through the program's animation director
    // (the first frame may come before the next frame tick, so the tween
    // takes no time and lands at its end at once; the tick's steps are
    // shown by the screen's tests). The observers inside layers run only in
    // the layer that the first state shows.
    cases.push_back({"AnObserversHandlerRunsAndItsTweenEndsInTheScreenshot", "ui/tween", MERGEBOX_EXE, nullptr,
                     {{{}, [](const UI_RUN& run, UI_DEVICE&) {
        EXPECT_EQ(LoggedAfter(run.log, "tween: "),
                  (std::vector<std::string>{"observer ran", "observer of the shown layer ran"})) << run.log;
        EXPECT_EQ(run.shot.Pixel(450, 150), RED) << "the layer at its end, X = 400";
        EXPECT_EQ(run.shot.Pixel(50, 150), GREEN) << "nothing left at its start";
    }}}});
    return cases;
}

void PrintTo(const SKIN_UI_CASE& c, std::ostream* out) { *out << c.name; }

class SkinUiRunTest : public ::testing::TestWithParam<SKIN_UI_CASE> {};

TEST_P(SkinUiRunTest, RunsShowAndLogWhatTheUiFileSays) {
    const SKIN_UI_CASE& c = GetParam();
    UI_DEVICE device(SKIN_UI_FOLDER{c.fixture}, c.exe);
    if (c.prepare) c.prepare(device);
    ui_test::RunSteps(device, c.runs, "skin_ui");
}

INSTANTIATE_TEST_SUITE_P(HeadlessRunTest, SkinUiRunTest, ::testing::ValuesIn(SkinUiCases()),
                         [](const ::testing::TestParamInfo<SKIN_UI_CASE>& info) { return std::string(info.param.name); });

}  // namespace
