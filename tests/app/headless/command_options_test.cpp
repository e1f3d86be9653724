/*
 * Tables of command lines are run through ParseCommandOptions and checked for the returned flag,
 * the error text and the filled COMMAND_OPTIONS, each row with its own options object so that
 * nothing carries over. The later tests take the text of GetUsageText as their source: first it
 * must hold the expected words and statuses, then the README must repeat it. For that, the README
 * is read as lines, cut by its headings, and its status table compared with the help text through
 * Words, which levels out spacing and backticks.
 */
#include "app/shell/command_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One command line without the program's name, and what parsing it must give. When ok is false the
// remaining columns are not compared, so their values in such rows prove nothing. The default of
// yes lets rows without --yes leave it out.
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
    // Unknown arguments are not all alike: "-LCID:1033" and "/x" are passed over, while "--data"
    // and the bare word "upgrade" fail. Mode names are case-sensitive, so "Auto" fails too. --help
    // is accepted without a mode, but --headless or --yes alone is not.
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
        // The parser expects the program's name at index 0, as in main, so the row's arguments
        // start at index 1.
        std::vector<const char*> argv{"mergebox"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        COMMAND_OPTIONS options;
        std::string error;
        const bool ok = ParseCommandOptions(int(argv.size()), argv.data(), &options, &error);
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(ok, c.ok) << error;
        // The error text is part of the contract: empty on success, filled on every failure.
        EXPECT_EQ(error.empty(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.root, c.root);
        EXPECT_EQ(options.writable, c.writable);
        EXPECT_EQ(options.headless, c.headless);
        EXPECT_EQ(options.yes, c.yes);
    }
}

// "--headless" alone fails in the test above; adding a screenshot file makes the same line valid,
// with the mode left at NONE. A missing and an empty file name both fail.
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

// Names holding a slash or a backslash are refused, and so is "..so", which has no separator at
// all. Without the option the name stays empty.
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

// cards and cardMountPoints run in parallel: index i of one describes index i of the other. Both
// options append to the same sequence, so --card, --card-mount, --card gives false, true, false,
// even with the mode standing between them.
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
    // The phrases are matched letter for letter, so a reworded help text needs the same change
    // here. The spaces around "auto" keep it from matching inside a longer word.
    for (const char* word : {"--headless", "--yes", "--root", "--writable", "--device-library NAME", "--card PATH", "--card-mount PATH", "--screenshot FILE", "--help", "update", "store-status",
                             "  auto ", "wait_for_storage_media",
                             "Update package is invalid.", "Not enough space on device.", "Storage media not found.",
                             "An error occured during initialization.", "progress: N%", "result: N"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    for (int32_t status : {0, 1, 2, 5, 7, 10, 11, 13, int32_t(EXIT_CLOSED_EARLY), int32_t(EXIT_OTHER_INSTANCE),
                           int32_t(EXIT_BAD_COMMAND_LINE)}) {
        // Numbers are right-aligned to four columns and followed by two spaces. The padding on
        // both sides keeps 1 from being found within 10 or 11.
        const std::string line = (status < 10 ? "   " : "  ") + std::to_string(status) + "  ";
        EXPECT_NE(usage.find(line), std::string::npos) << status;
    }
}

// The README shows --help up to its exit statuses in a code block of its
// section "Command line" and lists the statuses in a table of its section
// "Exit statuses": both say what --help says, in the same words.
std::vector<std::string> ReadmeLines() {
    // Without the variable the README is looked for in the current directory. A file that cannot
    // be opened gives no lines, which the caller asserts against.
    const char* root = std::getenv("MERGEBOX_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/README.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The index of the line after the heading; lines.size() when missing.
size_t AfterHeading(const std::vector<std::string>& lines, const std::string& heading) {
    for (size_t i = 0; i < lines.size(); ++i) {
        // The whole line must equal the heading; the first match wins.
        if (lines[i] == heading) return i + 1;
    }
    return lines.size();
}

// Words separated by single spaces, without Markdown's backticks.
std::string Words(const std::string& text) {
    std::string words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        std::string plain;
        for (char c : word) {
            if (c != '`') plain += c;
        }
        words += (words.empty() ? "" : " ") + plain;
    }
    return words;
}

TEST(CommandOptionsTest, TheReadmeSaysWhatHelpSaysInTheSameWords) {
    const std::vector<std::string> readme = ReadmeLines();
    ASSERT_FALSE(readme.empty()) << "README.md not found (MERGEBOX_SOURCE_DIR)";
    const std::string usage = GetUsageText();
    // The newlines on both sides tie the match to a line of its own; the index is that of the
    // newline before it.
    const size_t statuses = usage.find("\nexit status:\n");
    ASSERT_NE(statuses, std::string::npos);

    // The options: --help up to its exit statuses, as the README's block.
    size_t at = AfterHeading(readme, "## Command line");
    ASSERT_LT(at, readme.size()) << "no section \"## Command line\"";
    while (at < readme.size() && readme[at] != "```") ++at;
    ASSERT_LT(at, readme.size()) << "no code block in \"## Command line\"";
    std::string block;
    for (++at; at < readme.size() && readme[at] != "```"; ++at) block += readme[at] + "\n";
    // The help has a blank line before its exit statuses that the README's block leaves out, hence
    // the added newline.
    EXPECT_EQ(block + "\n", usage.substr(0, statuses + 1));

    // The exit statuses: one row per status of --help, in its words.
    std::map<int, std::string> help;
    std::istringstream lines(usage.substr(statuses + std::string("\nexit status:\n").size()));
    int status = -1;
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        // A number starting in the first four columns opens a new status; any other text continues
        // the previous one. For "  10  Text" first is 2, and "  Text" is stored under 10.
        if (line[first] >= '0' && line[first] <= '9' && first < 4) {
            status = std::atoi(line.c_str() + first);
            help[status] = line.substr(line.find(' ', first));
        } else {
            // Still -1 means that text came before any status, so it would belong to none.
            ASSERT_NE(status, -1) << line;
            help[status] += " " + line;
        }
    }
    std::map<int, std::string> table;
    at = AfterHeading(readme, "## Exit statuses");
    ASSERT_LT(at, readme.size()) << "no section \"## Exit statuses\"";
    for (; at < readme.size() && readme[at].rfind("## ", 0) != 0; ++at) {
        const std::string& row = readme[at];
        // Skips the table's header and separator rows, whose third character is no digit, and all
        // prose.
        if (row.size() < 2 || row[0] != '|' || row[2] < '0' || row[2] > '9') continue;
        const size_t cell = row.find('|', 1);
        ASSERT_NE(cell, std::string::npos) << row;
        ASSERT_EQ(row.back(), '|') << row;
        // For "| 10 | Text |" cell is 5: atoi reads 10 past the leading space, and " Text "
        // remains without the closing bar.
        table[std::atoi(row.c_str() + 1)] = row.substr(cell + 1, row.size() - cell - 2);
    }
    // Equal sizes, together with the lookup of each help status below, mean that neither side has
    // a status the other lacks.
    ASSERT_EQ(table.size(), help.size());
    for (const auto& [number, text] : help) {
        SCOPED_TRACE(number);
        ASSERT_EQ(table.count(number), 1u);
        EXPECT_EQ(Words(table[number]), Words(text));
    }
}

}  // namespace
