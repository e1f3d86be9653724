#include "filesys/root_path_parser.h"

#include <gtest/gtest.h>

#include "basic/text_convert.h"

namespace {

std::string Utf8(const WSTRING& text) { return WideToUtf8N(text.GetText(), text.GetLength()).GetText(); }

// Every rule the callers rely on: FILE_REF and SplitRootPath take the
// cleaned form, FILESYS::ResolvePath the text as given.
TEST(ParseRootPath, Table) {
    constexpr ROOT_PATH_FORM CLEANED = ROOT_PATH_FORM::CLEANED;
    constexpr ROOT_PATH_FORM AS_GIVEN = ROOT_PATH_FORM::AS_GIVEN;
    struct CASE {
        const char16_t* path;
        ROOT_PATH_FORM form;
        bool split;
        const char* root;
        const char* rest;
    };
    const CASE cases[] = {
        // The plain forms agree.
        {u"%app%\\config\\tzinfo.bin", CLEANED, true, "app", "config\\tzinfo.bin"},
        {u"%app%\\config\\tzinfo.bin", AS_GIVEN, true, "app", "config\\tzinfo.bin"},
        {u"%app%", CLEANED, true, "app", ""},
        {u"%app%", AS_GIVEN, true, "app", ""},
        {u"%%\\x", CLEANED, true, "", "x"},
        {u"%%\\x", AS_GIVEN, true, "", "x"},
        {u"%APP%\\a", AS_GIVEN, true, "APP", "a"},  // the name keeps its case
        // Separators: cleaned into single '\', or passed on as they are.
        {u"%app%/config/tzinfo.bin", CLEANED, true, "app", "config\\tzinfo.bin"},
        {u"%app%/config/tzinfo.bin", AS_GIVEN, true, "app", "config/tzinfo.bin"},
        {u"%app%\\\\file.txt", CLEANED, true, "app", "file.txt"},
        {u"%app%\\\\file.txt", AS_GIVEN, true, "app", "\\file.txt"},
        {u"%content%//a//b/", CLEANED, true, "content", "a\\b"},
        {u"%app%/../x", AS_GIVEN, true, "app", "../x"},
        // The character after the closing '%': kept unless it is a
        // separator, or always taken as the separator.
        {u"%app%file.txt", CLEANED, true, "app", "file.txt"},
        {u"%app%file.txt", AS_GIVEN, true, "app", "ile.txt"},
        {u"%app%x", CLEANED, true, "app", "x"},
        {u"%app%x", AS_GIVEN, true, "app", ""},
        // The root name keeps the low byte of each character.
        {u"%\u0141pp%\\x", CLEANED, true, "App", "x"},
        {u"%\u0141pp%\\x", AS_GIVEN, true, "App", "x"},
        // No root: outputs untouched.
        {u"%", CLEANED, false, "untouched", "untouched"},
        {u"%", AS_GIVEN, false, "untouched", "untouched"},
        {u"%app", CLEANED, false, "untouched", "untouched"},
        {u"%app/config", AS_GIVEN, false, "untouched", "untouched"},
        {u"app%/x", CLEANED, false, "untouched", "untouched"},
        {u"app/config", AS_GIVEN, false, "untouched", "untouched"},
        {u"/%app%/x", CLEANED, false, "untouched", "untouched"},
        {u"", CLEANED, false, "untouched", "untouched"},
        {u"", AS_GIVEN, false, "untouched", "untouched"},
    };
    for (const CASE& c : cases) {
        CSTRING root = CSTRING::ConstructLiteral("untouched");
        WSTRING rest = WSTRING::ConstructLiteral(u"untouched");
        const WSTRING path = WSTRING::ConstructCopy(c.path);
        const char* form = c.form == CLEANED ? " cleaned" : " as given";
        EXPECT_EQ(ParseRootPath(path, c.form, root, rest), c.split) << Utf8(path) << form;
        EXPECT_STREQ(root.GetText(), c.root) << Utf8(path) << form;
        EXPECT_EQ(Utf8(rest), c.rest) << Utf8(path) << form;
    }
}

}  // namespace
