/*
 * Runs SplitRootPath over a table of paths written as %root%rest and checks the returned flag, the
 * root name and the remaining path. Both outputs start as "untouched", so the refused rows also
 * show that a failed split leaves them alone.
 */
#include "services/shared/root_path.h"

#include "basic/text_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf8(const WSTRING& text) { return WideToUtf8N(text.GetText(), text.GetLength()).GetText(); }

TEST(SplitRootPath, Table) {
    struct CASE {
        const char16_t* path;
        bool split;
        const char* root;
        const char* rest;
    };
    // In the rest, slashes become backslashes, runs of separators shrink to one and those at
    // either end go: //a//b/ gives a\b. U+0141 is cut to 0x41, the letter A.
    const CASE cases[] = {
        {u"%app%/config/tzinfo.bin", true, "app", "config\\tzinfo.bin"},
        {u"%app%", true, "app", ""},
        {u"%app%\\\\file.txt", true, "app", "file.txt"},
        {u"%app%file.txt", true, "app", "file.txt"},
        {u"%content%//a//b/", true, "content", "a\\b"},
        {u"%%x", true, "", "x"},
        {u"%\u0141pp%x", true, "App", "x"},  // the root keeps low bytes
        {u"%", false, "untouched", "untouched"},
        {u"%app", false, "untouched", "untouched"},
        {u"app%/x", false, "untouched", "untouched"},
        {u"/%app%/x", false, "untouched", "untouched"},
        {u"", false, "untouched", "untouched"},
    };
    for (const CASE& c : cases) {
        CSTRING root = CSTRING::ConstructLiteral("untouched");
        WSTRING rest = WSTRING::ConstructLiteral(u"untouched");
        const WSTRING path = WSTRING::ConstructCopy(c.path);
        EXPECT_EQ(SplitRootPath(path, root, rest), c.split) << Utf8(path);
        EXPECT_STREQ(root.GetText(), c.root) << Utf8(path);
        EXPECT_EQ(Utf8(rest), c.rest) << Utf8(path);
    }
}

}  // namespace
