/*
 * Checks the debug file functions on both ways their output can take: into a file in the
 * executable's folder, or to an installed callback. The first test reopens one file to tell
 * truncating (0) from appending (1). The second shows that with a callback installed, opening
 * yields a marker that is not null and printing through it reaches the callback.
 */
#include "kvcore/implementation/debug_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/exe_path.h"
#include "tests/support/test_support.h"

namespace {

std::string g_printed;
void Print(const char* text) { g_printed += text; }

TEST(DebugFile, WritesBesideTheExecutableAppendingOrTruncating) {
    // Named after a fresh temporary folder, so parallel runs write different files.
    const testing_support::TempDir unique;
    const std::string name =
        "debug_file_test_" + std::filesystem::path(unique.path()).filename().string() + ".txt";
    // Widens character by character, which is right only for ASCII names.
    const std::u16string wideName(name.begin(), name.end());
    const std::string path = platform::GetExecutableFolder() + "/" + name;

    DEBUG_FILE* file = OpenFileBesideExe(wideName.c_str(), 0);
    ASSERT_NE(file, nullptr);
    DebugPrintf(file, "REPOSITORY: (%s) not freed properly refcnt:%d\n", "CACHE_IMP", 3);
    CloseDebugFile(file);
    file = OpenFileBesideExe(wideName.c_str(), 1);
    ASSERT_NE(file, nullptr);
    // 1 << 40 does not fit into 32 bits, so a shortened number would show.
    DebugPrintf(file, "%S|%I64d\n", u"wide", static_cast<long long>(1) << 40);
    CloseDebugFile(file);
    EXPECT_EQ(testing_support::ReadFile(path),
              "REPOSITORY: (CACHE_IMP) not freed properly refcnt:3\nwide|1099511627776\n");

    file = OpenFileBesideExe(wideName.c_str(), 0);
    ASSERT_NE(file, nullptr);
    DebugPrintf(file, "%s", std::string(2000, 'x').c_str());  // cut at 1023 characters
    CloseDebugFile(file);
    EXPECT_EQ(testing_support::ReadFile(path), std::string(1023, 'x'));
    std::filesystem::remove(path);

    DebugPrintf(nullptr, "nothing");
    CloseDebugFile(nullptr);
    EXPECT_EQ(OpenFileBesideExe(u"", 1), nullptr);
}

TEST(DebugFile, AnInstalledCallbackTakesTheOutputInsteadOfAFile) {
    // The callback takes no context, so its output gathers in a global that must start empty.
    g_printed.clear();
    EXPECT_EQ(SetDebugPrintCallback(&Print), nullptr);
    DEBUG_FILE* marker = OpenFileBesideExe(u"crash.txt", 1);
    ASSERT_NE(marker, nullptr);
    DebugPrintf(marker, "line %d\n", 1);
    DebugPrintf(marker, "line %d\n", 2);
    CloseDebugFile(marker);  // leaves the marker alone
    DebugPrintf(marker, "line %d\n", 3);
    // Setting a callback returns the one it replaces. Removing it also keeps later output out of
    // g_printed.
    EXPECT_EQ(SetDebugPrintCallback(nullptr), &Print);
    EXPECT_EQ(g_printed, "line 1\nline 2\nline 3\n");
}

}  // namespace
