/*
 * Tests how a command line is split into arguments and how a launcher starts a program with them.
 * The launch tests run a helper that appends its arguments to a dump file and can create a marker
 * file in its working folder, so the effects are read from disk after the process ends. A launcher
 * started without waiting keeps the process handle and refuses further starts, while a waiting or
 * failed start keeps nothing. Environment variables and the device root are shared by the process
 * and are reset around each test.
 */
#include "basic/process_launcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/text_convert.h"
#include "platform/device_root.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace process_launcher_test {

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

WSTRING Wide(const std::string& text) {
    return Utf8ToWString(text.c_str(), static_cast<int32_t>(text.size()));
}

TEST(SplitCommandLine, FollowsTheCommandLineRules) {
    struct Case {
        const char16_t* line;
        std::vector<std::string> arguments;
    };
    // Backslashes are special only directly before a quote. There each pair gives one backslash,
    // and an odd one left over makes the quote literal: two before a quote give one backslash and
    // open a quoted part, three give a backslash and a quote character. Elsewhere they stay, as in
    // the server path. Quotes may begin inside a word, an empty pair is an empty argument, and an
    // unclosed quote runs to the end. Shell signs are ordinary text.
    const Case cases[] = {
        {u"\"a b\" c;rm x", {"a b", "c;rm", "x"}},
        {u"", {}},
        {u" \t ", {}},
        {u"one\ttwo  three ", {"one", "two", "three"}},
        {u"a\\\"b", {"a\"b"}},
        {u"a\\\\\"b c\"", {"a\\b c"}},
        {u"a\\\\\\\"b", {"a\\\"b"}},
        {u"\\\\server\\share\\", {"\\\\server\\share\\"}},
        {u"\"\" x", {"", "x"}},
        {u"pre\"mid dle\"post", {"premid dlepost"}},
        {u"\"open to the end", {"open to the end"}},
        {u"$(rm x) 'q r' `id` a|b", {"$(rm", "x)", "'q", "r'", "`id`", "a|b"}},
        {u"gr\u00fc\u00dfe \U0001F600", {"gr\xc3\xbc\xc3\x9f" "e", "\xf0\x9f\x98\x80"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << WideToUtf8(c.line).GetText();
    }
    // A null line counts as one without arguments.
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// Runs the argument-dumping helper and reads what it saw. The device root
// is the host's root, so host paths name themselves.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDeviceRoot("/");
        dump_ = dir_.file("dump.txt");
        setenv("MERGEBOX_ARGV_DUMP", dump_.c_str(), 1);
        // The marker is opt-in: a value inherited from the environment would make every launch
        // create a file.
        unsetenv("MERGEBOX_ARGV_MARKER");
    }
    void TearDown() override {
        // Puts back the empty root, since later tests in the same process would otherwise resolve
        // paths against this one.
        platform::SetDeviceRoot("");
        unsetenv("MERGEBOX_ARGV_DUMP");
        unsetenv("MERGEBOX_ARGV_MARKER");
    }
    // Every record the helper appended.
    std::vector<std::vector<std::string>> Records() const {
        // Starts with one open record. Each "--" line closes the current record and opens the
        // next, so "[a]\n--\n" gives {"a"} plus an empty one that is dropped at the end.
        std::vector<std::vector<std::string>> records(1);
        const std::string text = ReadFile(dump_);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // A last line without a newline still counts.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line == "--") {
                records.emplace_back();
            } else {
                // Takes off the brackets around an argument: "[a b]" becomes "a b", and "[]" the
                // empty string.
                records.back().push_back(line.substr(1, line.size() - 2));
            }
            start = end + 1;
        }
        // Removes the record opened after the last "--". With no dump at all this leaves an empty
        // list, which is how tests see that nothing ran.
        records.pop_back();
        return records;
    }

    TempDir dir_;
    std::string dump_;
};

TEST_F(LauncherTest, ParametersReachTheProgramAsArgumentsWithNoShellInvolved) {
    // Bait for a shell: had "c;rm x" been interpreted in this folder, the file would be gone.
    WriteFile(dir_.file("x"), "must survive");
    setenv("MERGEBOX_ARGV_MARKER", "marker", 1);
    PROCESS_LAUNCHER launcher(true, Wide(ARGV_DUMP_PROGRAM), Wide(dir_.path()), Wide("\"a b\" c;rm x"));
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    // A waiting start has already finished with the process, so no handle remains.
    EXPECT_EQ(launcher.GetProcessHandle(), nullptr);
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"a b", "c;rm", "x"}));
    EXPECT_EQ(ReadFile(dir_.file("x")), "must survive");
    // Use-shell makes the directory the working folder.
    EXPECT_TRUE(std::filesystem::exists(dir_.file("marker")));
}

TEST_F(LauncherTest, EmptyParametersPassOnlyTheProgram) {
    PROCESS_LAUNCHER launcher(false, Wide(ARGV_DUMP_PROGRAM), WSTRING(), WSTRING());
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    const auto records = Records();
    // One record without arguments means the program ran; no record would mean it did not.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].empty());
}

TEST_F(LauncherTest, WithoutUseShellTheDirectoryIsNotTheWorkingFolder) {
    // Named after the unique temporary folder: test runs may overlap.
    const std::string marker =
        "launcher_test_marker_" + std::filesystem::path(dir_.path()).filename().string();
    setenv("MERGEBOX_ARGV_MARKER", marker.c_str(), 1);
    PROCESS_LAUNCHER launcher(false, Wide(ARGV_DUMP_PROGRAM), Wide(dir_.path()), Wide("p"));
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    EXPECT_FALSE(std::filesystem::exists(dir_.file(marker)));
    // It ran in the caller's folder instead.
    EXPECT_TRUE(std::filesystem::remove(marker));
}

// The kept handle decides, not the state of the process: a second start is refused with or without
// waiting, and still after the process has ended.
TEST_F(LauncherTest, ASecondStartWithoutWaitDoesNothingAndAnswersOne) {
    PROCESS_LAUNCHER launcher(false, Wide(ARGV_DUMP_PROGRAM), WSTRING(), Wide("first"));
    EXPECT_EQ(launcher.Start(false), PROCESS_LAUNCHER::STARTED);
    ASSERT_NE(launcher.GetProcessHandle(), nullptr);
    EXPECT_EQ(launcher.Start(false), PROCESS_LAUNCHER::STILL_KEPT);
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STILL_KEPT);
    // Waiting here also ensures that the helper has written its record before the dump is read
    // below.
    EXPECT_EQ(platform::WaitForSingleObject(launcher.GetProcessHandle(), 10000), platform::WAIT_OBJECT_0);
    // Even after the process ended: the kept handle blocks further starts.
    EXPECT_EQ(launcher.Start(false), PROCESS_LAUNCHER::STILL_KEPT);
    // The refused starts launched nothing.
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(LauncherTest, StartWithWaitKeepsNothingSoTheLauncherRunsAgain) {
    PROCESS_LAUNCHER launcher(false, Wide(ARGV_DUMP_PROGRAM), WSTRING(), Wide("again"));
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    // The helper appends, so two runs leave two records.
    EXPECT_EQ(Records(), (std::vector<std::vector<std::string>>{{"again"}, {"again"}}));
}

// Every slash is turned around, so the launcher has to convert the path before the host can find
// the program.
TEST_F(LauncherTest, ABackslashPathNamesTheSameProgram) {
    std::string program = ARGV_DUMP_PROGRAM;
    for (char& ch : program) {
        if (ch == '/') ch = '\\';
    }
    PROCESS_LAUNCHER launcher(false, Wide(program), WSTRING(), Wide("b"));
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    EXPECT_EQ(Records(), (std::vector<std::vector<std::string>>{{"b"}}));
}

TEST_F(LauncherTest, ProgramAndDirectoryAreSystemPathsBelowTheDeviceRoot) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_.file("apps"));
    fs::create_directories(dir_.file("work"));
    // A copy inside the temporary folder gives the program a path below the new device root.
    fs::copy_file(ARGV_DUMP_PROGRAM, dir_.file("apps/argv_dump"));
    platform::SetDeviceRoot(dir_.path());
    setenv("MERGEBOX_ARGV_MARKER", "marker", 1);
    // With the root at the temporary folder, "\\apps\\argv_dump" means its apps/argv_dump. The
    // directory is given with forward slashes and a doubled end to show that it is normalized.
    PROCESS_LAUNCHER launcher(true, Wide("\\apps\\argv_dump"), Wide("/work//"), Wide("p"));
    // Stored as the system writes it.
    EXPECT_EQ(launcher.GetDirectory().Compare(u"\\work"), 0)
        << WideToUtf8(launcher.GetDirectory().GetText()).GetText();
    EXPECT_EQ(launcher.Start(true), PROCESS_LAUNCHER::STARTED);
    EXPECT_EQ(Records(), (std::vector<std::vector<std::string>>{{"p"}}));
    // The marker proves that the working folder was also resolved below the device root.
    EXPECT_TRUE(fs::exists(dir_.file("work/marker")));
}

TEST_F(LauncherTest, FailuresMapToTheirStatusAndKeepTheLauncherReusable) {
    namespace fs = std::filesystem;
    WriteFile(dir_.file("plain.txt"), "not a program\n");
    // Without execute permission an existing file is reported like a missing one.
    fs::permissions(dir_.file("plain.txt"), fs::perms::owner_read | fs::perms::owner_write);
    WriteFile(dir_.file("garbage"), std::string("\x01\x02\x03\x04 no program here", 21));
    // Executable but without a program format, so the start fails later than for the plain file
    // and gets its own status.
    fs::permissions(dir_.file("garbage"), fs::perms::owner_all);
    struct Case {
        std::string program;
        int32_t status;
    };
    // A path leading through a file, a folder and an empty name all count as not found. The name
    // of 300 characters is longer than the 255 that common file systems allow, and has a separate
    // status.
    const Case cases[] = {
        {dir_.file("missing"), PROCESS_LAUNCHER::NOT_FOUND},
        {dir_.file("no/such/folder/prog"), PROCESS_LAUNCHER::NOT_FOUND},
        {dir_.file("plain.txt/prog"), PROCESS_LAUNCHER::NOT_FOUND},
        {dir_.file("plain.txt"), PROCESS_LAUNCHER::NOT_FOUND},
        {dir_.path(), PROCESS_LAUNCHER::NOT_FOUND},
        {"", PROCESS_LAUNCHER::NOT_FOUND},
        {dir_.file("garbage"), PROCESS_LAUNCHER::NOT_A_PROGRAM},
        {dir_.file(std::string(300, 'n')), PROCESS_LAUNCHER::BAD_NAME},
    };
    for (const Case& c : cases) {
        PROCESS_LAUNCHER launcher(false, Wide(c.program), WSTRING(), Wide("x"));
        EXPECT_EQ(launcher.Start(false), c.status) << c.program;
        EXPECT_EQ(launcher.GetProcessHandle(), nullptr);
        // The same status again shows that the failure left no handle; a kept one would answer
        // STILL_KEPT.
        EXPECT_EQ(launcher.Start(false), c.status) << c.program;
    }
    EXPECT_TRUE(Records().empty());
}

}  // namespace

}  // namespace process_launcher_test
