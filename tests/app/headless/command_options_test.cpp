#include "app/shell/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<const char*> args;
    bool ok;
    RUN_MODE mode;
    const char* root;
    const char* writable;
    bool headless;
    bool yes = false;
};

TEST(CommandOptionsTest, ParsesTheProgramsOwnOptionsAndLeavesSystemOptions) {
    const Case cases[] = {
        {{"--headless", "update"}, true, RUN_MODE::UPDATE, "", "", true},
        {{"store-status", "--root", "/dev/root", "--writable", "w"}, true, RUN_MODE::STORE_STATUS, "/dev/root", "w",
         false},
        {{"-LCID:1033", "/x", "update"}, true, RUN_MODE::UPDATE, "", "", false},
        {{"--help"}, true, RUN_MODE::NONE, "", "", false},
        {{"--headless"}, false, RUN_MODE::NONE, "", "", true},            // no mode
        {{"update", "store-status"}, false, RUN_MODE::UPDATE, "", "", false},  // two modes
        {{"--headless", "auto"}, true, RUN_MODE::AUTO, "", "", true},
        {{"auto", "--yes"}, true, RUN_MODE::AUTO, "", "", false, true},
        {{"--yes"}, false, RUN_MODE::NONE, "", "", false, true},  // no mode
        {{"auto", "update"}, false, RUN_MODE::AUTO, "", "", false},
        {{"Auto"}, false, RUN_MODE::NONE, "", "", false},
        {{"upgrade"}, false, RUN_MODE::NONE, "", "", false},
        {{"update", "--root"}, false, RUN_MODE::UPDATE, "", "", false},  // missing folder
        {{"update", "--root", ""}, false, RUN_MODE::UPDATE, "", "", false},
        {{"update", "--data", "x"}, false, RUN_MODE::UPDATE, "", "", false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"mergebox"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        COMMAND_OPTIONS options;
        std::string error;
        const bool ok = ParseCommandOptions(int(argv.size()), argv.data(), &options, &error);
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(ok, c.ok) << error;
        EXPECT_EQ(error.empty(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.root, c.root);
        EXPECT_EQ(options.writable, c.writable);
        EXPECT_EQ(options.headless, c.headless);
        EXPECT_EQ(options.yes, c.yes);
    }
}

TEST(CommandOptionsTest, AScreenshotNeedsAFileAndMayStandWithoutAMode) {
    const struct {
        std::vector<const char*> args;
        bool ok;
        const char* screenshot;
        RUN_MODE mode;
    } cases[] = {
        {{"--headless", "--screenshot", "shot.bmp"}, true, "shot.bmp", RUN_MODE::NONE},
        {{"--screenshot", "a.jpg", "update"}, true, "a.jpg", RUN_MODE::UPDATE},
        {{"--screenshot"}, false, "", RUN_MODE::NONE},
        {{"--screenshot", ""}, false, "", RUN_MODE::NONE},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"mergebox"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        COMMAND_OPTIONS options;
        std::string error;
        EXPECT_EQ(ParseCommandOptions(int(argv.size()), argv.data(), &options, &error), c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(options.screenshot, c.screenshot);
        EXPECT_EQ(options.mode, c.mode);
    }
}

TEST(CommandOptionsTest, TheDeviceLibraryIsAFileOfTheProgramsFolder) {
    const struct {
        std::vector<const char*> args;
        bool ok;
        const char* library;
    } cases[] = {
        {{"update"}, true, ""},
        {{"--device-library", "vendor.so", "update"}, true, "vendor.so"},
        {{"update", "--device-library"}, false, ""},
        {{"--device-library", "", "update"}, false, ""},
        {{"--device-library", "/usr/lib/x.so", "update"}, false, ""},
        {{"--device-library", "sub\\x.so", "update"}, false, ""},
        {{"--device-library", "..so", "update"}, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"mergebox"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        COMMAND_OPTIONS options;
        std::string error;
        EXPECT_EQ(ParseCommandOptions(int(argv.size()), argv.data(), &options, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(options.deviceLibrary, c.library);
        }
    }
}

TEST(CommandOptionsTest, StorageCardFoldersInOrderWithTheirKind) {
    const struct {
        std::vector<const char*> args;
        bool ok;
        std::vector<std::string> cards;
        std::vector<bool> mountPoints;
    } cases[] = {
        {{"update"}, true, {}, {}},
        {{"--card", "\\card", "update", "--card-mount", "/media/usb", "--card", "sd"},
         true,
         {"\\card", "/media/usb", "sd"},
         {false, true, false}},
        {{"update", "--card"}, false, {}, {}},
        {{"--card-mount", "", "update"}, false, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"mergebox"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        COMMAND_OPTIONS options;
        std::string error;
        EXPECT_EQ(ParseCommandOptions(int(argv.size()), argv.data(), &options, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(options.cards, c.cards);
            EXPECT_EQ(options.cardMountPoints, c.mountPoints);
        }
    }
}

TEST(CommandOptionsTest, UsageNamesTheOptionsModesAndExitStatuses) {
    const std::string usage = GetUsageText();
    for (const char* word : {"--headless", "--yes", "--root", "--writable", "--device-library NAME", "--card PATH", "--card-mount PATH", "--screenshot FILE", "--help", "update", "store-status",
                             "  auto ", "wait_for_storage_media",
                             "Update package is invalid.", "Not enough space on device.", "Storage media not found.",
                             "An error occured during initialization.", "progress: N%", "result: N"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    for (int32_t status : {0, 1, 2, 5, 7, 10, 11, 13, int32_t(EXIT_CLOSED_EARLY), int32_t(EXIT_OTHER_INSTANCE),
                           int32_t(EXIT_BAD_COMMAND_LINE)}) {
        const std::string line = (status < 10 ? "   " : "  ") + std::to_string(status) + "  ";
        EXPECT_NE(usage.find(line), std::string::npos) << status;
    }
}

}  // namespace
